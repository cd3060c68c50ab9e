// Whether a hop's position is one that physics allows: the candidates that a hop's reply
// gives, its least round-trip time, the start of the route, and the verdict on them.
// Shared by the window and the report.
#pragma once

#include "netgeo/Plausibility.h"
#include "route/HopDetails.h"

#include <optional>
#include <string>
#include <vector>

// The milliseconds of an "N ms" round trip as the hop table writes it; nothing for another
// text.
std::optional<double> RoundTripMs(const std::string& text);

// The positions a hop's reply claims, the router name's (or the database's, where the name
// gave none) first: the table's latitude and longitude, then the DATABASE_* candidate.
// A position "0,0" or empty is none.
std::vector<netgeo::Candidate>
HopCandidates(const std::string& latitude, const std::string& longitude, const HopDetails& details);

// Whether an address (IPv4 or IPv6 text) is a public one: not private, not of special use.
bool IsPublicAddress(const std::string& address);

// The start in force: the user's setting, else the first of the hops given (in route order)
// that a public address, a short round trip and a city's position make an estimate of,
// else the time zone's coordinates in zone1970 (the tz database's table text).
struct RouteHop {
    int Number = 0;
    std::string Address;
    std::string RoundTrip; // "3 ms"
    std::string Latitude;  // as the table holds it
    std::string Longitude;
    HopDetails Details;
};
std::optional<netgeo::Origin> RouteOrigin(const std::optional<netgeo::Origin>& setting,
                                          const std::vector<RouteHop>& hops,
                                          const std::string& timeZone, const std::string& zone1970);

// The verdict on one hop against the start, with its least round trip (the window has one
// answer per hop; a report takes the least of all its rounds).
netgeo::HopVerdict JudgeRouteHop(const std::optional<netgeo::Origin>& origin, const RouteHop& hop,
                                 std::optional<double> leastRoundTripMs);

// Writes a verdict into the hop's details (Drawn, DrawnFrom, Verdict, Origin), as the map
// and a saved route read them.
void KeepVerdict(HopDetails& details, const netgeo::HopVerdict& verdict,
                 const std::vector<netgeo::Candidate>& candidates,
                 const std::optional<netgeo::Origin>& origin);

// The system's time zone ("Europe/Berlin"): TZ, else /etc/timezone, else the link
// /etc/localtime; empty when none names a zone.
std::string SystemTimeZone();

// The tz database's zone1970.tab and zone.tab as one text; empty when neither can be read.
std::string Zone1970Text();

// The start the user set: TRACEMAP_ORIGIN ("LAT,LON"); nothing when unset. A value that is
// no such pair gives nothing and says why in problem, in German.
std::optional<netgeo::Origin> OriginFromEnvironment(std::string& problem);
