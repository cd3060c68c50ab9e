// One TTL probe of the route search: resolves the host, sends up to three ICMP echo
// requests with the given time-to-live and reports what it learns as probe lines.
//
// Probe lines, fields separated by "|":
//   "AN|address|name|"                  the resolved destination
//   "VON|address|name|N ms|TTL ms|"      the answer to one echo attempt
//   "F||message"                          a failure
#pragma once

#include "vcl/Classes.h"

#include <string>

// Fills Lines (when given; emptied first) and returns the integer mean round-trip time of
// the attempts answered with status 0, or -1. A list with fewer than two lines means that
// the probe failed before it could echo.
int PingWithTTL(std::string Host, TStringList* Lines, int TTL);
