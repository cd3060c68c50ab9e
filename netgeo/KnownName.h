#pragma once

#include <optional>
#include <string>

namespace netgeo {

// The reverse name of an address that its caller has already looked up: the name, or
// nothing when the address has none.
struct KnownName {
    std::string address;
    std::optional<std::string> name;
};

} // namespace netgeo
