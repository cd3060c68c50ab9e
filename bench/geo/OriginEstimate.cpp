// How far the two estimates of a route's start are off on published traces whose start is
// known (bench/geo/origin-traces.tsv): the first hops' (the first public hop within
// firstHopMaxRoundTripMs, placed by the city database as the service places it) and the
// time zone's (the zone1970.tab coordinates of the start's zone). Prints each trace and the
// median and 90th percentile of each. Then the check itself on the same hops (rows 2 on, as
// the window draws them, placed by the database): how many positions are impossible from
// the stated start, how many of those the check against the start in force still draws,
// and how many possible ones it hides. Not a test; reads no network.
//
//   origin_estimate TRACES.tsv CITY.mmdb [zone1970.tab [zone.tab]]
#include "netgeo/Locator.h"
#include "netgeo/Plausibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Trace {
    std::string city;
    double latitude = 0;
    double longitude = 0;
    std::string zone;
    std::vector<netgeo::FirstHop> hops;
    std::vector<std::string> addresses;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const std::size_t low = std::size_t(std::floor(rank));
    const std::size_t high = std::min(values.size() - 1, low + 1);
    return values[low] + (rank - double(low)) * (values[high] - values[low]);
}

void Summary(const char* name, const std::vector<double>& errors, std::size_t traces) {
    std::printf("%-11s %zu of %zu traces, error median %.0f km, 90th percentile %.0f km, "
                "max %.0f km\n",
                name, errors.size(), traces, Percentile(errors, 0.5), Percentile(errors, 0.9),
                errors.empty() ? NAN : *std::max_element(errors.begin(), errors.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: origin_estimate TRACES.tsv CITY.mmdb [zone1970.tab [zone.tab]]\n");
        return 2;
    }
    std::ifstream tracesFile(argv[1]);
    std::ifstream zoneFile(argc > 3 ? argv[3] : "/usr/share/zoneinfo/zone1970.tab");
    std::ifstream oldZoneFile(argc > 4 ? argv[4] : "/usr/share/zoneinfo/zone.tab");
    std::stringstream zoneText;
    zoneText << zoneFile.rdbuf() << oldZoneFile.rdbuf();
    const std::string zones = zoneText.str();
    if (zones.empty()) {
        std::fprintf(stderr, "cannot read zone1970.tab\n");
        return 1;
    }
    const netgeo::Locator locator(std::make_shared<netgeo::GeoDatabase>(argv[2]),
                                  netgeo::Overrides());

    std::vector<Trace> traces;
    std::string line;
    while (std::getline(tracesFile, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '\t');
        if (kind == "start") {
            Trace trace;
            std::string lat, lon;
            std::getline(fields, trace.city, '\t');
            std::getline(fields, lat, '\t');
            std::getline(fields, lon, '\t');
            std::getline(fields, trace.zone, '\t');
            trace.latitude = std::stod(lat);
            trace.longitude = std::stod(lon);
            traces.push_back(trace);
        } else if (kind == "hop" && !traces.empty()) {
            std::string number, address, rtt;
            std::getline(fields, number, '\t');
            std::getline(fields, address, '\t');
            std::getline(fields, rtt, '\t');
            const netgeo::Answer answer = locator.locate(address);
            netgeo::FirstHop hop{std::stoi(number), std::stod(rtt),
                                 answer.use == netgeo::AddressUse::Public, std::nullopt};
            if (answer.location)
                hop.position = netgeo::Candidate{
                    netgeo::CandidateSource::database, answer.location->latitude,
                    answer.location->longitude,        answer.location->city.empty(),
                    answer.location->country,          answer.location->city};
            traces.back().hops.push_back(hop);
            traces.back().addresses.push_back(address);
        }
    }

    std::vector<double> hopErrors, zoneErrors, chosenErrors;
    int uncovered = 0;
    int drawnBefore = 0, impossibleBefore = 0, impossibleAfter = 0, possibleHidden = 0;
    for (const Trace& trace : traces) {
        const auto hops = netgeo::originOfFirstHops(trace.hops);
        const auto zone = netgeo::originOfTimeZone(trace.zone, zones);
        std::printf("%-11s", trace.city.c_str());
        if (hops) {
            const double error = netgeo::greatCircleKm(trace.latitude, trace.longitude,
                                                       hops->latitude, hops->longitude);
            hopErrors.push_back(error);
            std::printf("  first hops: %6.0f km (%s)", error, hops->label.c_str());
        } else {
            std::printf("  first hops:      - ");
        }
        if (zone) {
            const double error = netgeo::greatCircleKm(trace.latitude, trace.longitude,
                                                       zone->latitude, zone->longitude);
            zoneErrors.push_back(error);
            std::printf("  time zone: %6.0f km (%s)", error, trace.zone.c_str());
        }
        const auto inForce = netgeo::chooseOrigin(std::nullopt, hops, zone);
        const netgeo::Origin stated{
            trace.latitude, trace.longitude, 0, netgeo::OriginSource::setting, {}};
        for (const netgeo::FirstHop& hop : trace.hops) {
            if (hop.number < 2 || !hop.position)
                continue;
            ++drawnBefore;
            const std::array candidate{*hop.position};
            const bool impossible =
                !netgeo::checkPosition(stated, *hop.position, *hop.roundTripMs).possible;
            const bool drawnAfter = netgeo::judgeHop(inForce, candidate, hop.roundTripMs).drawn;
            impossibleBefore += impossible ? 1 : 0;
            impossibleAfter += impossible && drawnAfter ? 1 : 0;
            possibleHidden += !impossible && !drawnAfter ? 1 : 0;
        }
        if (const auto& chosen = inForce) {
            const double error = netgeo::greatCircleKm(trace.latitude, trace.longitude,
                                                       chosen->latitude, chosen->longitude);
            chosenErrors.push_back(error);
            std::printf("  in force: %6.0f km of ± %.0f km", error, chosen->uncertaintyKm);
            if (error > chosen->uncertaintyKm)
                ++uncovered;
        }
        std::printf("\n");
    }
    Summary("first hops", hopErrors, traces.size());
    Summary("time zone", zoneErrors, traces.size());
    Summary("in force", chosenErrors, traces.size());
    std::printf("in force, error beyond its uncertainty: %d of %zu\n", uncovered,
                chosenErrors.size());
    std::printf("hops placed by the database (row 2 on): %d; impossible from the stated start: "
                "%d; of those still drawn by the check from the start in force: %d; possible "
                "ones it hides: %d\n",
                drawnBefore, impossibleBefore, impossibleAfter, possibleHidden);
    return 0;
}
