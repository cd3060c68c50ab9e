#pragma once

#include "netgeo/Location.h"

#include <optional>
#include <string_view>

namespace netgeo {

// Where a router is by its reverse name: when a rule of the operator whose domain ends the
// name takes a location token from it, and that operator's table or the shared place tables
// know the token, the place with its coordinates (city, and state and country as the
// database gives them). Nothing for a name that no rule takes or a token no table knows.
std::optional<Location> placeByHostname(std::string_view hostname);

} // namespace netgeo
