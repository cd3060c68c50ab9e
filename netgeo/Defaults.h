#pragma once

#include <string>
#include <string_view>

namespace netgeo {

// The credits that the data's licences ask for, in lines of at most 79 characters.
inline constexpr std::string_view dataCredit =
    "IP Geolocation by DB-IP (https://db-ip.com), licensed under CC BY 4.0.\n"
    "AS numbers from RouteViews (https://www.routeviews.org) and DB-IP's IP to ASN\n"
    "Lite, licensed under CC BY 4.0. Places of routers by their names from GeoNames\n"
    "(https://www.geonames.org), licensed under CC BY 4.0.\n";

// The database that belongs to the running program: share/tracemap/ of the installation it
// runs from (PREFIX/bin/../share/tracemap; the build tree is laid out the same way), else
// the build tree's copy.
std::string builtInDatabasePath();

// TRACEMAP_GEODB when it is set and not empty, else the built-in path.
std::string defaultDatabasePath();

// The IPv6 city database, found the same way: TRACEMAP_GEODB6 wins.
std::string builtInDatabase6Path();
std::string defaultDatabase6Path();

// The network table, found the same way: share/tracemap/ of the installation, else the
// build tree's copy; TRACEMAP_ASNDB when it is set and not empty.
std::string builtInNetworksPath();
std::string defaultNetworksPath();

// Whether the service looks up the reverse names of the addresses it is asked for: yes,
// unless TRACEMAP_HOSTNAMES is "off" (no name look-ups, hence no DNS queries at all).
bool hostnamesByDefault();

} // namespace netgeo
