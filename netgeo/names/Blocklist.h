#pragma once

#include <string_view>

namespace netgeo::names {

// Whether a word of a router name is one that looks like a place code but is not one:
// router roles ("ccr", "ear", "bar", "core", "edge"), interface and link words ("ae", "xe",
// "link", "vlan"), and the words of the name's structure ("net", "com", "dsl", "cpe").
// Several of them are real airport codes ("bar", "sat", "man", "ear"): a rule skips them
// when it looks for a place token, and the shared code tables never answer them. Expects
// lower case.
bool isBlocked(std::string_view word);

} // namespace netgeo::names
