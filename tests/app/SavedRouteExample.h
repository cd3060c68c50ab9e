// A saved route as a user's file holds it, for the window tests of route keeping: three
// located hops (so that every drawing pass starts its line at row 2), details for the last,
// a time in winter.
#pragma once

#include "route/RouteJson.h"
#include "tests/support/SavedRoutes.h"

#include <string>

inline std::string SavedRouteExample() {
    return RouteToJson(
        RouteToZiel({{"1", "192.0.2.1", "router1.example", "3 ms", "52.52", "13.4", {}},
                     {"2", "192.0.2.2", "router2.example", "4 ms", "48.15", "11.58", {}},
                     {"3",
                      "203.0.113.9",
                      "ziel.example",
                      "20 ms",
                      "50.11",
                      "8.68",
                      {"Frankfurt am Main", "Hessen", "DE", "3320", "Deutsche Telekom AG", "City",
                       "database", "OK", ""}}}));
}
