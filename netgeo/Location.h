#pragma once

#include <string>

namespace netgeo {

// A position with whatever place names are known; the names are already sanitized.
struct Location {
    double latitude = 0;
    double longitude = 0;
    std::string city;
    std::string state;
    std::string country;
};

} // namespace netgeo
