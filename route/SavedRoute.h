// A route as it is kept in a file: what the window showed of one search, cell by cell.
#pragma once

#include "route/HopDetails.h"
#include "route/HopStatistics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One row of the hop table with what the geolocation said of its hop.
struct SavedHop {
    std::string Number;    // "#"
    std::string Address;   // "IP-Adresse"
    std::string Name;      // "Hostname"
    std::string RoundTrip; // "RTT"
    std::string Latitude;  // "Breiten", as the table holds it
    std::string Longitude; // "Längen"
    HopDetails Details;
    // A route report's measurements of the hop; none for a route that the window traced.
    std::optional<HopStatistics> Statistics = std::nullopt;
};

struct SavedRoute {
    std::string Host;               // the host field's text
    std::string DestinationAddress; // the "IP-Adresse:" label
    std::string DestinationName;    // the "Hostname:" label
    std::string Time;               // UTC, ISO 8601: "2026-12-17T04:31:57Z"
    std::vector<SavedHop> Hops;     // table rows 1, 2, ...
    // How a route report probed; none for a route that the window traced.
    std::optional<ReportSettings> Report = std::nullopt;
};

// The version of the route file's format that this program writes and reads. A route
// report adds its statistics as fields of their own ("report", and "statistics" in each hop),
// which a reader of the same version without them passes over.
inline constexpr int RouteFormatVersion = 1;
// What is read at most: a saved route of the longest trace (50 hops) takes a few kB.
inline constexpr std::size_t MaxRouteFileBytes = 1024 * 1024;
inline constexpr std::size_t MaxSavedHops = 100;
inline constexpr std::size_t MaxSavedTextBytes = 4096;
