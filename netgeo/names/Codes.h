#pragma once

#include "netgeo/names/Places.h"

#include <span>
#include <string_view>

namespace netgeo::names {

// One code or word of a naming scheme and the key of the place it denotes.
struct CodeEntry {
    std::string_view code;
    std::string_view key;
};

// A table of codes, sorted by code (checked where each table is defined).
using CodeTable = std::span<const CodeEntry>;

// The place key of a code in a table; empty when the table lacks the code.
std::string_view keyOf(CodeTable table, std::string_view code);

// The metro and airport codes that backbones use in their IATA sense ("fra", "lhr", "nyc").
// Codes whose IATA airport is not where carriers mean it ("ash", "sjo") are left out: they
// belong in the tables of the operators that use them.
CodeTable metroCodes();

// Other spellings of city names that router names use ("muenchen", "wien", "koeln").
CodeTable cityAliases();

} // namespace netgeo::names
