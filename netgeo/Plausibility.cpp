/*
 * Decides whether a traced hop can really be where a hostname or the IP database places it, given
 * where the probes start and the hop's fastest round trip. chooseOrigin picks the start from the
 * user's setting (parseOrigin), the first hops' estimate (originOfFirstHops) or the time zone's
 * coordinates (originOfTimeZone). judgeHop then runs checkPosition on each candidate in turn.
 * checkPosition compares the great-circle distance, or for a country-only candidate the distance
 * to the country's box, with the reach the round trip allows. The German tooltip texts are built
 * here too, with kilometreText rounding every distance shown.
 */
#include "netgeo/Plausibility.h"

#include "netgeo/CountryExtents.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace netgeo {
namespace {

// A mean radius; with it greatCircleKm gives about 20 015 km for two antipodal points.
constexpr double earthRadiusKm = 6371.0;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// The eastward angle from one longitude to another, in [0, 360).
double eastwards(double from, double to) {
    // fmod keeps the sign of its first operand, so a negative result is lifted by a full turn:
    // from 350 to 10 gives fmod(-340, 360) = -340, then 20.
    const double angle = std::fmod(to - from, 360.0);
    return angle < 0 ? angle + 360.0 : angle;
}

std::string_view sourceWord(CandidateSource source) {
    // Any source other than hostname reads as the database.
    return source == CandidateSource::hostname ? "Hostname" : "Datenbank";
}

// "Laut Datenbank Monroe, US – 7 940 km vom Start; 3 ms erlauben höchstens 410 km"
std::string claimText(const Candidate& candidate, const PositionCheck& check, double rtt) {
    std::string text = "Laut ";
    text += sourceWord(candidate.source);
    text += ' ';
    // An unnamed place still gets a subject for the sentence.
    text += candidate.place.empty() ? std::string("dieser Ort") : candidate.place;
    if (candidate.countryOnly)
        text += " (nur das Land)";
    text += " – " + kilometreText(check.distanceKm) + " vom Start; ";
    // The round trip is rounded to whole milliseconds and both distances to ten km: 3 ms with no
    // start uncertainty allows (3 + 1) × 102 = 408 km, shown as 410 km.
    text += std::to_string(static_cast<long long>(std::llround(rtt))) + " ms erlauben höchstens " +
            kilometreText(check.allowedKm);
    return text;
}

std::optional<double> number(std::string_view text) {
    // Blanks around each half of "LAT,LON" are trimmed here, and a leading plus is dropped because
    // std::from_chars for double does not accept one.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses empty text, trailing characters ("52.5x") and the infinities and NaN that from_chars
    // would otherwise parse.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ISO 6709 "+DDMM[SS]" or "+DDDMM[SS]": degrees of the given width, minutes, seconds.
std::optional<double> isoAngle(std::string_view text, std::size_t degreeDigits) {
    // Only the DDMM and DDMMSS forms pass: with two degree digits the text is 5 or 7 characters
    // long, with three 6 or 8, the sign included.
    if (text.size() != degreeDigits + 3 && text.size() != degreeDigits + 5)
        return std::nullopt;
    if (text[0] != '+' && text[0] != '-')
        return std::nullopt;
    double parts[3] = {0, 0, 0};
    std::size_t at = 1;
    // Reads the degree field, then two-digit minutes and, in the longer form, two-digit seconds;
    // the length check above caps the loop at three parts.
    for (int part = 0; at < text.size(); ++part) {
        const std::size_t width = part == 0 ? degreeDigits : 2;
        int value = 0;
        const auto [end, error] =
            std::from_chars(text.data() + at, text.data() + at + width, value);
        if (error != std::errc() || end != text.data() + at + width)
            return std::nullopt;
        parts[part] = value;
        at += width;
    }
    // "+5230" gives 52 + 30/60 = 52.5; the sign applies to the whole angle.
    const double angle = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    return text[0] == '-' ? -angle : angle;
}

} // namespace

double greatCircleKm(double latitude1, double longitude1, double latitude2, double longitude2) {
    const double dLatitude = radians(latitude2 - latitude1);
    const double dLongitude = radians(longitude2 - longitude1);
    // The haversine term; for two points on one meridian only the first summand remains.
    const double a = std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
                     std::cos(radians(latitude1)) * std::cos(radians(latitude2)) *
                         std::sin(dLongitude / 2) * std::sin(dLongitude / 2);
    // Rounding can push the square root a little above 1, outside asin's domain; clamping keeps
    // antipodal points at half the circumference.
    return 2 * earthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

std::optional<double> distanceToCountryKm(double latitude, double longitude,
                                          std::string_view country) {
    const CountryExtent* extent = countryExtent(country);
    if (extent == nullptr)
        return std::nullopt;
    // Latitude is simply clamped into the box's south-to-north band.
    const double nearestLatitude = std::clamp(latitude, extent->south, extent->north);
    double nearestLongitude = longitude;
    // Longitudes are compared as eastward angles, so a box across the 180th meridian (west 170,
    // east -170) spans 20 degrees rather than -340.
    const double span = eastwards(extent->west, extent->east);
    // A point whose eastward angle from the west edge exceeds the span lies outside: for a box
    // from 5 to 15 and a point at 20, eastwards(5, 20) = 15 > 10.
    if (eastwards(extent->west, longitude) > span) {
        // Outside the box's longitudes: the nearer of its two edges.
        const double toWest = eastwards(longitude, extent->west);
        const double toEast = eastwards(extent->east, longitude);
        // In that example, going east to the west edge takes 345 degrees and from the east edge
        // only 5, so 15 becomes the nearest longitude; with the clamped latitude this measures to
        // the box's edge or corner.
        nearestLongitude = toWest < toEast ? extent->west : extent->east;
    }
    return greatCircleKm(latitude, longitude, nearestLatitude, nearestLongitude);
}

PositionCheck checkPosition(const Origin& origin, const Candidate& candidate,
                            double leastRoundTripMs) {
    PositionCheck check;
    // The plain distance to the candidate's point; for a country-only candidate it is the upper
    // bound that the country's distance can only lower.
    check.distanceKm =
        greatCircleKm(origin.latitude, origin.longitude, candidate.latitude, candidate.longitude);
    if (candidate.countryOnly) {
        // The whole country may be meant: its nearest town counts, never more than the point.
        if (const std::optional<double> nearest =
                distanceToCountryKm(origin.latitude, origin.longitude, candidate.country))
            check.distanceKm = std::min(check.distanceKm, *nearest);
        else
            check.distanceKm = 0; // a country we know nothing of cannot be ruled out
    }
    // A negative round trip counts as zero. The start's uncertainty widens the reach, since the
    // true start may lie that far from the origin used.
    check.allowedKm = (std::max(0.0, leastRoundTripMs) + roundTripSlackMs) * fibreKmPerRoundTripMs +
                      origin.uncertaintyKm;
    // A distance equal to the reach still counts as possible.
    check.possible = check.distanceKm <= check.allowedKm;
    return check;
}

HopVerdict judgeHop(const std::optional<Origin>& origin, std::span<const Candidate> candidates,
                    std::optional<double> leastRoundTripMs) {
    HopVerdict verdict;
    if (candidates.empty())
        return verdict;
    // With candidates but no start or no round trip, the first candidate is drawn unjudged and
    // drawnIndex stays 0.
    if (!origin || !leastRoundTripMs) {
        verdict.drawn = true;
        verdict.drawnFrom = candidates.front().source;
        return verdict;
    }
    verdict.judged = true;
    // Collects the claims of the candidates ruled out so far, separated by "; ", for the reason of
    // whichever outcome follows.
    std::string refused;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const PositionCheck check = checkPosition(*origin, candidates[i], *leastRoundTripMs);
        if (check.possible) {
            verdict.drawn = true;
            verdict.drawnFrom = candidates[i].source;
            verdict.drawnIndex = i;
            // The reason names the refused candidates before the one drawn; a single candidate
            // that passes leaves it empty.
            if (!refused.empty())
                verdict.reason = "Gezeichnet laut " +
                                 std::string(sourceWord(candidates[i].source)) +
                                 ", denn: " + refused;
            else if (candidates.size() > 1)
                verdict.reason = "Gezeichnet laut " +
                                 std::string(sourceWord(candidates[i].source)) +
                                 " (beide Orte möglich)";
            return verdict;
        }
        if (!refused.empty())
            refused += "; ";
        refused += claimText(candidates[i], check, *leastRoundTripMs);
    }
    // Reached only when every candidate failed: drawn stays false and the reason lists them all.
    verdict.reason = "Nicht gezeichnet: " + refused;
    return verdict;
}

std::string kilometreText(double km) {
    // Rounds to the nearest ten km, with negatives as zero: 7 943 km gives llround(794.3) × 10 =
    // 7940.
    long long tens = std::llround(std::max(0.0, km) / 10.0) * 10;
    std::string digits = std::to_string(tens);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Puts a space before each group of three digits counted from the right: "7940" gets one
        // at index 1, giving "7 940", and "12340" at index 2.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ' ';
        text += digits[i];
    }
    return text + " km";
}

std::string originText(const Origin& origin) {
    std::string text = "Start ";
    switch (origin.source) {
    case OriginSource::setting:
        text += "eingestellt";
        break;
    case OriginSource::firstHops:
        text += "geschätzt nach " + origin.label;
        break;
    case OriginSource::timeZone:
        text += "geschätzt nach Zeitzone " + origin.label;
        break;
    }
    // A start set by the user carries no uncertainty, so its text has no ± part.
    if (origin.uncertaintyKm > 0)
        text += " (± " + kilometreText(origin.uncertaintyKm) + ")";
    return text;
}

std::optional<Origin> parseOrigin(std::string_view text) {
    const std::size_t comma = text.find(',');
    // Exactly one comma is allowed; "1,2,3" is refused rather than read as a pair.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
        return std::nullopt;
    const std::optional<double> latitude = number(text.substr(0, comma));
    const std::optional<double> longitude = number(text.substr(comma + 1));
    // Out-of-range values are refused whatever their sign, since fabs(-91) > 90.
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
        return std::nullopt;
    // A user's start is taken as exact: uncertainty 0 and no label.
    return Origin{*latitude, *longitude, 0, OriginSource::setting, {}};
}

std::optional<Origin> originOfTimeZone(std::string_view zone, std::string_view zone1970) {
    if (zone.empty())
        return std::nullopt;
    while (!zone1970.empty()) {
        const std::size_t end = zone1970.find('\n');
        std::string_view line = zone1970.substr(0, end);
        // Advances past the current line; the last line needs no trailing newline.
        zone1970 = end == std::string_view::npos ? std::string_view() : zone1970.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // countries TAB coordinates TAB zone [TAB comment]
        const std::size_t tab1 = line.find('\t');
        // Without a first tab, tab2 stays npos and the line is skipped.
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            continue;
        std::string_view name = line.substr(tab2 + 1);
        // The zone is the third column, cut off before an optional fourth one.
        name = name.substr(0, name.find('\t'));
        if (name != zone)
            continue;
        const std::string_view coordinates = line.substr(tab1 + 1, tab2 - tab1 - 1);
        // The search starts at index 1 to skip the latitude's own sign, so "+5230+01322" splits at
        // 5 into "+5230" and "+01322".
        const std::size_t split = coordinates.find_first_of("+-", 1);
        // A matching zone with unreadable coordinates ends the search with nothing rather than
        // trying later lines.
        if (split == std::string_view::npos)
            return std::nullopt;
        const std::optional<double> latitude = isoAngle(coordinates.substr(0, split), 2);
        const std::optional<double> longitude = isoAngle(coordinates.substr(split), 3);
        if (!latitude || !longitude)
            return std::nullopt;
        // The first matching line wins when a zone is listed more than once in the text.
        return Origin{*latitude, *longitude, timeZoneUncertaintyKm, OriginSource::timeZone,
                      std::string(zone)};
    }
    return std::nullopt;
}

std::optional<Origin> originOfFirstHops(std::span<const FirstHop> hops) {
    for (const FirstHop& hop : hops) {
        // Hops are taken in the order given. A hop without a public address, with no round trip or
        // one over 10 ms, with no position, or placed only by country cannot stand for the start.
        if (!hop.publicAddress || !hop.roundTripMs || *hop.roundTripMs > firstHopMaxRoundTripMs ||
            !hop.position || hop.position->countryOnly)
            continue;
        std::string label = "Hop " + std::to_string(hop.number);
        if (!hop.position->place.empty())
            label += " (" + hop.position->place + ")";
        // The wide uncertainty stays unless chooseOrigin finds the time zone agreeing.
        return Origin{hop.position->latitude, hop.position->longitude, firstHopsAloneUncertaintyKm,
                      OriginSource::firstHops, label};
    }
    return std::nullopt;
}

std::optional<Origin> chooseOrigin(const std::optional<Origin>& setting,
                                   const std::optional<Origin>& firstHops,
                                   const std::optional<Origin>& timeZone) {
    if (setting)
        return setting;
    // Without a time zone to check it against, the first hops' estimate stands with its 4000 km
    // uncertainty.
    if (firstHops && !timeZone)
        return firstHops;
    // Both estimates exist here; if they lie within 600 km of each other, the hop's position is
    // kept with the narrower 300 km uncertainty.
    if (firstHops && greatCircleKm(firstHops->latitude, firstHops->longitude, timeZone->latitude,
                                   timeZone->longitude) <= firstHopAgreementKm) {
        Origin agreed = *firstHops;
        agreed.uncertaintyKm = firstHopsUncertaintyKm;
        return agreed;
    }
    // Either the estimates disagree or there is no first-hop estimate; the time zone's start is
    // returned, empty when it is missing too.
    return timeZone;
}

} // namespace netgeo
