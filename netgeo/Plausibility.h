#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace netgeo {

// Whether a hop can be where a position says, given where the probes leave from and the
// hop's round-trip time: light in fibre covers about 204 km per millisecond, so a round trip
// of t ms reaches at most (t + 1 ms of slack) × 102 km from the start.
inline constexpr double fibreKmPerRoundTripMs = 102;
inline constexpr double roundTripSlackMs = 1;

// Where the start's place came from.
enum class OriginSource {
    setting,   // the user's: --origin or TRACEMAP_ORIGIN
    firstHops, // the service's position of one of the route's first public hops
    timeZone,  // the coordinates of the system's time zone in the tz database
};

// The place the probes leave from, and how far from it the true start may lie.
struct Origin {
    double latitude = 0;
    double longitude = 0;
    double uncertaintyKm = 0;
    OriginSource source = OriginSource::setting;
    std::string label; // the zone ("Europe/Berlin") or the hop ("Hop 3, Frankfurt, DE")
};

// Which of a hop's candidate positions a verdict speaks of.
enum class CandidateSource {
    hostname, // the place that the router's reverse name gives
    database, // the IP database (or the service's override file)
};

// One position claimed for a hop.
struct Candidate {
    CandidateSource source = CandidateSource::database;
    double latitude = 0;
    double longitude = 0;
    bool countryOnly = false; // LAT_LONG_GRAN "Country": the whole country is meant
    std::string country;      // two letters, upper case; empty when not known
    std::string place;        // "Monroe, US" as shown to the user
};

// A candidate measured against a round trip.
struct PositionCheck {
    double distanceKm = 0; // from the start (to the nearest of the country for countryOnly)
    double allowedKm = 0;  // what the round trip allows, the start's uncertainty included
    bool possible = true;
};

// The great-circle distance of two points on a sphere of the earth's mean radius.
double greatCircleKm(double latitude1, double longitude1, double latitude2, double longitude2);

// The distance from a point to the nearest of a country's extent (the box around its towns);
// nothing for a country that the table does not know.
std::optional<double> distanceToCountryKm(double latitude, double longitude,
                                          std::string_view country);

PositionCheck checkPosition(const Origin& origin, const Candidate& candidate,
                            double leastRoundTripMs);

// What the map does with one hop.
struct HopVerdict {
    bool judged = false; // false: no start or no round trip, the first candidate is drawn
    bool drawn = false;  // false: no candidate is possible (or there is none)
    std::optional<CandidateSource> drawnFrom; // the candidate drawn
    std::size_t drawnIndex = 0;               // its index in the candidates given
    std::string reason; // German, for the tooltip and the saved route; empty when plain
};

// The verdict on a hop with its candidates in order of preference (the router's name first,
// as the service prefers it): the first possible one is drawn. Without a start or a round
// trip nothing is judged and the first candidate is drawn, as before the check.
HopVerdict judgeHop(const std::optional<Origin>& origin, std::span<const Candidate> candidates,
                    std::optional<double> leastRoundTripMs);

// "Start nach Zeitzone Europe/Berlin (± 800 km)": where the start came from, in German.
std::string originText(const Origin& origin);

// A distance as the tooltips write it, to ten km: "7 940 km".
std::string kilometreText(double km);

// "LAT,LON" (decimal degrees with points, blanks allowed around the comma) as a start given
// by the user; nothing when the text is not such a pair within ±90° and ±180°.
std::optional<Origin> parseOrigin(std::string_view text);

// The coordinates of a time zone ("Europe/Berlin") in the tz database's zone1970.tab text
// (columns: countries, ISO 6709 coordinates, zone), or in zone.tab's text after it, which
// still lists the zones that zone1970.tab has merged ("Europe/Amsterdam"); nothing for a
// zone that neither lists.
std::optional<Origin> originOfTimeZone(std::string_view zone, std::string_view zone1970);

// One of the route's first hops as the start's estimate sees it.
struct FirstHop {
    int number = 0; // the hop's row
    std::optional<double> roundTripMs;
    bool publicAddress = false;
    std::optional<Candidate> position; // as the service located it
};

// The start estimated from the route's first hops: the first hop with a public address, a
// round trip of at most firstHopMaxRoundTripMs and a position of a city, as the service
// placed it, with firstHopsAloneUncertaintyKm. Nothing when no hop qualifies.
inline constexpr double firstHopMaxRoundTripMs = 10;
std::optional<Origin> originOfFirstHops(std::span<const FirstHop> hops);

// How far the estimates were off on published traces with a stated start, rounded up
// (bench/geo/origin_estimate; netgeo/names/README.md has the figures): the radius that the
// check adds for each. The first public hop is often where the database places its
// operator, not the start (a data centre's addresses in another country, a carrier's in its
// seat), so it counts as precise only where it lies within firstHopAgreementKm of the time
// zone's coordinates; else the zone's coordinates are the start.
inline constexpr double firstHopsUncertaintyKm = 300;
inline constexpr double firstHopsAloneUncertaintyKm = 4000; // no time zone to check it
inline constexpr double timeZoneUncertaintyKm = 1400;
inline constexpr double firstHopAgreementKm = 600;

// The start in force: the user's; else the first hops' estimate where it agrees with the
// time zone's (or there is no zone); else the time zone's.
std::optional<Origin> chooseOrigin(const std::optional<Origin>& setting,
                                   const std::optional<Origin>& firstHops,
                                   const std::optional<Origin>& timeZone);

} // namespace netgeo
