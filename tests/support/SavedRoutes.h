// The saved route the tests of route keeping build on: to ziel.example (203.0.113.9), traced
// at a time in winter, with the hops (and the host field's text) that each test needs.
#pragma once

#include "route/SavedRoute.h"

#include <string>
#include <utility>
#include <vector>

inline SavedRoute RouteToZiel(std::vector<SavedHop> hops, std::string host = "ziel.example") {
    SavedRoute route;
    route.Host = std::move(host);
    route.DestinationAddress = "203.0.113.9";
    route.DestinationName = "ziel.example";
    route.Time = "2026-12-17T04:31:57Z";
    route.Hops = std::move(hops);
    return route;
}
