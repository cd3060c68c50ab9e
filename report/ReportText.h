// A route report as a table for a terminal.
#pragma once

#include "route/SavedRoute.h"

#include <string>

namespace report {

// The heading line, then one line a hop: number, address (with wide: the name too), loss,
// probes sent, the round trips (last, mean, best, worst, standard deviation, jitter; ms
// with one decimal, a comma), place and network. Without wide the table fits in
// TableWidth columns: place and network are cut to what is left (with "…"). A hop that
// answered from more than one address lists the others on lines of their own below it.
inline constexpr std::size_t TableWidth = 120;
std::string ReportToText(const SavedRoute& route, bool wide);

// "Ziel erreicht", ...: why the report ended, in German.
std::string EndText(const SavedRoute& route);

} // namespace report
