#pragma once

#include <span>
#include <string_view>

namespace netgeo::names {

// A city that router names denote, with its GeoNames name, first-level division, country
// code and coordinates. The key is the city's name in lower-case ASCII letters, the way router
// names spell it ("frankfurt", "newyork", "saopaulo").
struct Place {
    std::string_view key;
    std::string_view city;
    std::string_view state;
    std::string_view country;
    double latitude;
    double longitude;
};

// All places, sorted by key (a constant table: no start-up work, safe from any thread).
std::span<const Place> places();

// The place of a key; nullptr when none has it.
const Place* placeByKey(std::string_view key);

} // namespace netgeo::names
