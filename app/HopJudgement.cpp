#include "app/HopJudgement.h"

#include "netgeo/Ipv4.h"
#include "netgeo/Ipv6.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::optional<double> Coordinate(std::string text) {
    if (text.empty())
        return std::nullopt;
    for (char& c : text)
        if (c == ',')
            c = '.';
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

// "Monroe, US": the city and the country, as short as the tooltip's claim wants it.
std::string ShortPlace(const std::string& city, const std::string& country) {
    if (city.empty())
        return country;
    return country.empty() ? city : city + ", " + country;
}

std::optional<netgeo::Candidate> CandidateAt(netgeo::CandidateSource source,
                                             const std::string& latitude,
                                             const std::string& longitude,
                                             const std::string& granularity,
                                             const std::string& city, const std::string& country) {
    const std::optional<double> lat = Coordinate(latitude);
    const std::optional<double> lon = Coordinate(longitude);
    if (!lat || !lon || (*lat == 0 && *lon == 0))
        return std::nullopt;
    return netgeo::Candidate{
        source, *lat, *lon, granularity == "Country", country, ShortPlace(city, country)};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::optional<double> RoundTripMs(const std::string& text) {
    if (text.size() < 4 || text.compare(text.size() - 3, 3, " ms") != 0)
        return std::nullopt;
    const std::string digits = text.substr(0, text.size() - 3);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stod(digits);
}

std::vector<netgeo::Candidate> HopCandidates(const std::string& latitude,
                                             const std::string& longitude,
                                             const HopDetails& details) {
    std::vector<netgeo::Candidate> candidates;
    const auto source = details.LookupType == "hostname" ? netgeo::CandidateSource::hostname
                                                         : netgeo::CandidateSource::database;
    if (auto first = CandidateAt(source, latitude, longitude, details.Granularity, details.City,
                                 details.Country))
        candidates.push_back(std::move(*first));
    if (auto second = CandidateAt(netgeo::CandidateSource::database, details.DatabaseLatitude,
                                  details.DatabaseLongitude, details.DatabaseGranularity,
                                  details.DatabaseCity, details.DatabaseCountry))
        candidates.push_back(std::move(*second));
    return candidates;
}

bool IsPublicAddress(const std::string& address) {
    if (const auto v4 = netgeo::parseIpv4(address))
        return !netgeo::isSpecialUse(*v4);
    if (const auto v6 = netgeo::parseIpv6(address))
        return !netgeo::isSpecialUse(*v6);
    return false;
}

std::optional<netgeo::Origin> RouteOrigin(const std::optional<netgeo::Origin>& setting,
                                          const std::vector<RouteHop>& hops,
                                          const std::string& timeZone,
                                          const std::string& zone1970) {
    if (setting)
        return setting;
    std::vector<netgeo::FirstHop> first;
    for (const RouteHop& hop : hops) {
        netgeo::FirstHop seen{hop.Number, RoundTripMs(hop.RoundTrip), IsPublicAddress(hop.Address),
                              std::nullopt};
        const std::vector<netgeo::Candidate> candidates =
            HopCandidates(hop.Latitude, hop.Longitude, hop.Details);
        if (!candidates.empty())
            seen.position = candidates.front();
        first.push_back(std::move(seen));
    }
    return netgeo::chooseOrigin(std::nullopt, netgeo::originOfFirstHops(first),
                                netgeo::originOfTimeZone(timeZone, zone1970));
}

netgeo::HopVerdict JudgeRouteHop(const std::optional<netgeo::Origin>& origin, const RouteHop& hop,
                                 std::optional<double> leastRoundTripMs) {
    return netgeo::judgeHop(origin, HopCandidates(hop.Latitude, hop.Longitude, hop.Details),
                            leastRoundTripMs);
}

void KeepVerdict(HopDetails& details, const netgeo::HopVerdict& verdict,
                 const std::vector<netgeo::Candidate>& candidates,
                 const std::optional<netgeo::Origin>& origin) {
    details.Drawn.clear();
    details.DrawnFrom.clear();
    details.Verdict.clear();
    details.Origin.clear();
    if (candidates.empty())
        return;
    details.Drawn = verdict.drawn ? "true" : "false";
    if (verdict.drawnFrom)
        details.DrawnFrom =
            *verdict.drawnFrom == netgeo::CandidateSource::hostname ? "hostname" : "database";
    details.Verdict = verdict.reason;
    if (verdict.judged && origin)
        details.Origin = netgeo::originText(*origin);
}

std::string SystemTimeZone() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string zone = tz;
        if (zone.front() == ':')
            zone.erase(0, 1);
        const std::string prefix = "/usr/share/zoneinfo/";
        if (zone.compare(0, prefix.size(), prefix) == 0)
            zone.erase(0, prefix.size());
        return zone;
    }
    std::string zone = Trimmed(ReadFile("/etc/timezone"));
    if (!zone.empty())
        return zone;
    char target[512];
    const ssize_t size = readlink("/etc/localtime", target, sizeof target - 1);
    if (size <= 0)
        return {};
    const std::string link(target, static_cast<std::size_t>(size));
    const std::size_t at = link.find("zoneinfo/");
    return at == std::string::npos ? std::string() : link.substr(at + 9);
}

std::string Zone1970Text() {
    return ReadFile("/usr/share/zoneinfo/zone1970.tab") + ReadFile("/usr/share/zoneinfo/zone.tab");
}

std::optional<netgeo::Origin> OriginFromEnvironment(std::string& problem) {
    const char* text = std::getenv("TRACEMAP_ORIGIN");
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    std::optional<netgeo::Origin> origin = netgeo::parseOrigin(text);
    if (!origin)
        problem = "TRACEMAP_ORIGIN „" + std::string(text) +
                  "“ ist kein Ort (erwartet: Breite,Länge in Grad, z. B. 52.52,13.40); der Start "
                  "wird geschätzt";
    return origin;
}
