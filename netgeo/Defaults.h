#pragma once

#include <string>
#include <string_view>

namespace netgeo {

inline constexpr std::string_view dataCredit =
    "IP Geolocation by DB-IP (https://db-ip.com), licensed under CC BY 4.0";

// The database path built into the program (the installed DB-IP city database).
std::string builtInDatabasePath();

// TRACEMAP_GEODB when it is set and not empty, else the built-in path.
std::string defaultDatabasePath();

} // namespace netgeo
