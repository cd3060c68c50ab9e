/*
 * Checks the rules that decide whether a hop's candidate position can be drawn. checkPosition
 * compares a great-circle distance with the distance a round trip allows. judgeHop applies that
 * check to a hop's candidates in order and words a German reason. The start point comes from the
 * user's setting, from a time-zone table or from the first hops, and chooseOrigin picks among
 * these. The helpers build candidates: city gives a point, and country gives a country's centre
 * whose check measures to the country's extent.
 */
#include "netgeo/Plausibility.h"
#include "netgeo/CountryExtents.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace netgeo {
namespace {

// Berlin as the user set it, with zero uncertainty; most cases measure from here.
const Origin berlin{52.52, 13.405, 0, OriginSource::setting, {}};

// city leaves the bool in fourth place false and the code empty. country sets that bool and uses
// the code as the place text as well.
Candidate city(double latitude, double longitude, std::string place,
               CandidateSource source = CandidateSource::database) {
    return {source, latitude, longitude, false, {}, std::move(place)};
}

Candidate country(double latitude, double longitude, std::string code) {
    return {CandidateSource::database, latitude, longitude, true, code, code};
}

// The bound: (least RTT + 1 ms) × 102 km/ms plus the start's uncertainty, against the
// great-circle distance (to the country's nearest town for a country's position).
TEST(Plausibility, RuleTable) {
    const Candidate frankfurt = city(50.11, 8.68, "Frankfurt am Main, DE"); // 424 km away
    const Candidate monroe = city(32.51, -92.12, "Monroe, US");
    const Origin vague{52.52, 13.405, 100, OriginSource::timeZone, "Europe/Berlin"};
    const Origin toronto{43.65, -79.38, 0, OriginSource::setting, {}};
    const Origin anchorage{61.22, -149.90, 0, OriginSource::setting, {}};
    // allowed = (rtt, or 0 when negative, + 1) × 102 + uncertainty. At 3 ms, 4 × 102 = 408 < 424,
    // so Frankfurt is impossible; at 4 ms the bound is 510 ≥ 424; the vague start adds 100 to give
    // 508. For Monroe at 8 140 km, 78 ms allows 79 × 102 = 8 058 and 80 ms allows 8 262.
    const struct {
        const char* what;
        const Origin& origin;
        Candidate candidate;
        double rtt;
        double allowed;
        bool possible;
    } cases[] = {
        {"same place at 0 ms", berlin, city(52.52, 13.405, "Berlin"), 0, 102, true},
        {"424 km at 3 ms", berlin, frankfurt, 3, 408, false},
        {"424 km at 4 ms", berlin, frankfurt, 4, 510, true},
        {"the start's uncertainty counts", vague, frankfurt, 3, 508, true},
        {"another continent at 3 ms", berlin, monroe, 3, 408, false},
        {"8 140 km at 78 ms", berlin, monroe, 78, 8058, false},
        {"8 140 km at 80 ms", berlin, monroe, 80, 8262, true},
        {"a negative time counts as none", berlin, city(52.52, 13.405, "Berlin"), -5, 102, true},
        // LAT_LONG_GRAN Country: the country's centre is 1 700 km from Toronto, its border
        // is not: Toronto lies within the box of US towns.
        {"inside the country's extent", toronto, country(37.75, -97.82, "US"), 2, 306, true},
        {"a country's extent far away", berlin, country(37.75, -97.82, "US"), 10, 1122, false},
        {"a country no table knows", berlin, country(37.75, -97.82, "ZZ"), 0, 102, true},
        // Russia's box crosses the 180th meridian: Chukotka is 1 130 km from Anchorage.
        {"over the 180th meridian, near", anchorage, country(61.52, 105.32, "RU"), 11, 1224, true},
        {"over the 180th meridian, far", anchorage, country(61.52, 105.32, "RU"), 9, 1020, false},
    };
    // For countries the distance is 0 inside the extent, so Toronto passes at 2 ms (3 × 102 =
    // 306). ZZ is expected to pass. From Anchorage, 11 ms allows 1 224 ≥ 1 130, while 9 ms allows
    // only 1 020.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PositionCheck check = checkPosition(c.origin, c.candidate, c.rtt);
        EXPECT_NEAR(check.allowedKm, c.allowed, 1e-9);
        EXPECT_EQ(check.possible, c.possible) << check.distanceKm;
    }
    // The great-circle distance must be within 3 km, and a point inside a country's extent is 0 km
    // from it. The distance across the 180th meridian only has to be within 60 km.
    EXPECT_NEAR(greatCircleKm(52.52, 13.405, 50.11, 8.68), 424, 3);
    EXPECT_EQ(*distanceToCountryKm(55.75, 37.62, "RU"), 0);
    EXPECT_NEAR(*distanceToCountryKm(61.22, -149.90, "RU"), 1130, 60);
}

TEST(Plausibility, ImpossibleHopIsNotDrawnAndSaysWhy) {
    const std::array candidates{city(32.51, -92.12, "Monroe, US")};
    // At 3 ms the bound is 408 km, which the reason shows rounded to "410 km"; the distance is
    // rounded to tens the same way.
    const HopVerdict verdict = judgeHop(berlin, candidates, 3.0);
    EXPECT_TRUE(verdict.judged);
    EXPECT_FALSE(verdict.drawn);
    EXPECT_FALSE(verdict.drawnFrom);
    EXPECT_EQ(verdict.reason, "Nicht gezeichnet: Laut Datenbank Monroe, US – 8 140 km vom Start; "
                              "3 ms erlauben höchstens 410 km");
}

// The name's place first, as the service prefers it; the first possible one is drawn.
TEST(Plausibility, TwoCandidatesThePossibleOneIsDrawn) {
    // dallas and frankfurt come from the hostname, potsdam from the database.
    const Candidate dallas = city(32.78, -96.80, "Dallas, US", CandidateSource::hostname);
    const Candidate potsdam = city(52.40, 13.07, "Potsdam, DE");
    const Candidate frankfurt =
        city(50.11, 8.68, "Frankfurt am Main, DE", CandidateSource::hostname);

    const std::array nameWrong{dallas, potsdam};
    // At 1 ms the bound is 2 × 102 = 204 km. Dallas fails and Potsdam passes, so index 1 is drawn
    // from the database, and the reason begins with why the hostname's place failed.
    HopVerdict verdict = judgeHop(berlin, nameWrong, 1.0);
    ASSERT_TRUE(verdict.drawn);
    EXPECT_EQ(verdict.drawnFrom, CandidateSource::database);
    EXPECT_EQ(verdict.drawnIndex, 1u);
    EXPECT_EQ(
        verdict.reason.rfind("Gezeichnet laut Datenbank, denn: Laut Hostname Dallas, US – ", 0), 0u)
        << verdict.reason;

    const std::array bothPossible{frankfurt, potsdam};
    // At 20 ms, 21 × 102 = 2 142 km admits both, and the first, the hostname's, is drawn.
    verdict = judgeHop(berlin, bothPossible, 20.0);
    EXPECT_EQ(verdict.drawnFrom, CandidateSource::hostname);
    EXPECT_EQ(verdict.reason, "Gezeichnet laut Hostname (beide Orte möglich)");

    const std::array neither{dallas, city(35.68, 139.69, "Tokyo, JP")};
    // When neither is possible nothing is drawn, and the reason lists each rejected place, joined
    // by "; ".
    verdict = judgeHop(berlin, neither, 1.0);
    EXPECT_FALSE(verdict.drawn);
    EXPECT_NE(verdict.reason.find("Hostname Dallas"), std::string::npos);
    EXPECT_NE(verdict.reason.find("; Laut Datenbank Tokyo, JP"), std::string::npos);

    // Without a start, or without a round trip, nothing is judged and the first is drawn.
    for (const HopVerdict& unjudged :
         {judgeHop(std::nullopt, nameWrong, 1.0), judgeHop(berlin, nameWrong, std::nullopt)}) {
        EXPECT_FALSE(unjudged.judged);
        EXPECT_TRUE(unjudged.drawn);
        EXPECT_EQ(unjudged.drawnFrom, CandidateSource::hostname);
        EXPECT_TRUE(unjudged.reason.empty());
    }
    EXPECT_FALSE(judgeHop(berlin, {}, 1.0).drawn);
}

TEST(Plausibility, StartFromTheUsersSetting) {
    // Blanks around the numbers and the comma are allowed.
    const std::optional<Origin> origin = parseOrigin(" 52.52 , 13.40 ");
    ASSERT_TRUE(origin);
    EXPECT_DOUBLE_EQ(origin->latitude, 52.52);
    EXPECT_DOUBLE_EQ(origin->longitude, 13.40);
    EXPECT_EQ(origin->uncertaintyKm, 0);
    EXPECT_EQ(originText(*origin), "Start eingestellt");
    // Refused inputs: a single number, another separator, a latitude beyond 90 or a longitude
    // beyond 180, text, three fields, nan, overflow, and decimal commas. The exact limits -90 and
    // -180 are accepted.
    for (const char* wrong : {"", "52.52", "52.52;13.4", "91,0", "0,181", "a,b", "1,2,3", "nan,0",
                              "1e999,0", "52,52,13,4"})
        EXPECT_FALSE(parseOrigin(wrong)) << wrong;
    EXPECT_TRUE(parseOrigin("-90,-180"));
}

TEST(Plausibility, StartFromTheTimeZone) {
    // The coordinates use the ±DDMM or ±DDMMSS form of the tz database's zone tables. +5230+01322
    // is 52°30′ = 52.5 and 13°22′ ≈ 13.3667; +404251-0740023 is 40°42′51″ ≈ 40.7142 and -74°00′23″
    // ≈ -74.0064.
    const std::string zone1970 = "# comment\n"
                                 "DE,DK,NO,SE,SJ\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                                 "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
                                 "XX\tbroken\tBroken/Zone\n"
                                 // zone.tab after it: a zone that zone1970.tab has merged
                                 "NL\t+5222+00454\tEurope/Amsterdam\n";
    const std::optional<Origin> berlinZone = originOfTimeZone("Europe/Berlin", zone1970);
    ASSERT_TRUE(berlinZone);
    EXPECT_NEAR(berlinZone->latitude, 52.5, 1e-9);
    EXPECT_NEAR(berlinZone->longitude, 13.3667, 1e-4);
    EXPECT_EQ(berlinZone->source, OriginSource::timeZone);
    EXPECT_EQ(berlinZone->uncertaintyKm, timeZoneUncertaintyKm);
    const std::optional<Origin> newYork = originOfTimeZone("America/New_York", zone1970);
    ASSERT_TRUE(newYork);
    EXPECT_NEAR(newYork->latitude, 40.7142, 1e-4);
    EXPECT_NEAR(newYork->longitude, -74.0064, 1e-4);
    EXPECT_EQ(originText(*newYork), "Start geschätzt nach Zeitzone America/New_York (± " +
                                        kilometreText(timeZoneUncertaintyKm) + ")");
    EXPECT_NEAR(originOfTimeZone("Europe/Amsterdam", zone1970)->longitude, 4.9, 1e-9);
    // Names must match whole, so Europe/Berli finds nothing. A row with broken coordinates gives
    // no start, and zones with no row give none either.
    for (const char* none : {"Etc/UTC", "UTC", "", "Broken/Zone", "Europe/Berli"})
        EXPECT_FALSE(originOfTimeZone(none, zone1970)) << none;
}

TEST(Plausibility, StartFromTheFirstHops) {
    const Candidate frankfurt = city(50.11, 8.68, "Frankfurt am Main, DE");
    // Each FirstHop holds the hop number, the round-trip time, whether the address is public, and
    // an optional candidate.
    const std::array hops{
        FirstHop{1, 0.0, false, std::nullopt},                     // the home router
        FirstHop{2, 4.0, true, std::nullopt},                      // public, not located
        FirstHop{3, 5.0, true, country(51.0, 9.0, "DE")},          // only a country
        FirstHop{4, 25.0, true, city(48.14, 11.58, "Munich, DE")}, // too far already
        FirstHop{5, 9.0, true, frankfurt},                         // this one
        FirstHop{6, 9.0, true, city(52.37, 4.89, "Amsterdam, NL")},
    };
    // Hop 5 is the first public hop with a city candidate within reach; the earlier hops are
    // skipped for the reasons beside them. Without hop 5, the first four hops give no start.
    const std::optional<Origin> origin = originOfFirstHops(hops);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->source, OriginSource::firstHops);
    EXPECT_DOUBLE_EQ(origin->latitude, 50.11);
    EXPECT_EQ(origin->uncertaintyKm, firstHopsAloneUncertaintyKm);
    EXPECT_EQ(origin->label, "Hop 5 (Frankfurt am Main, DE)");
    EXPECT_FALSE(originOfFirstHops(std::span(hops).first(4)));

    // The user's start wins. The first hops' estimate is precise where it agrees with the
    // time zone's coordinates (Frankfurt is 420 km from Berlin's), and stands alone with a
    // wide radius where there is no zone; a first hop far from the zone (a data centre's
    // addresses placed abroad) gives way to the zone.
    const Origin zone{52.5, 13.37, timeZoneUncertaintyKm, OriginSource::timeZone, "Europe/Berlin"};
    const Origin farZone{40.71, -74.01, timeZoneUncertaintyKm, OriginSource::timeZone,
                         "America/New_York"};
    // The arguments are the user's setting, the first hops' estimate and the time zone's start, in
    // that order.
    EXPECT_EQ(chooseOrigin(berlin, origin, zone)->source, OriginSource::setting);
    const std::optional<Origin> agreed = chooseOrigin(std::nullopt, origin, zone);
    EXPECT_EQ(agreed->source, OriginSource::firstHops);
    EXPECT_EQ(agreed->uncertaintyKm, firstHopsUncertaintyKm);
    EXPECT_EQ(chooseOrigin(std::nullopt, origin, std::nullopt)->uncertaintyKm,
              firstHopsAloneUncertaintyKm);
    // New York is far from Frankfurt, so the zone's start is returned, with its label.
    EXPECT_EQ(chooseOrigin(std::nullopt, origin, farZone)->label, "America/New_York");
    EXPECT_EQ(chooseOrigin(std::nullopt, std::nullopt, zone)->source, OriginSource::timeZone);
    EXPECT_FALSE(chooseOrigin(std::nullopt, std::nullopt, std::nullopt));
}

TEST(Plausibility, KilometresToTenWithBlanksBetweenThousands) {
    EXPECT_EQ(kilometreText(7943), "7 940 km");
    // 408 → 410 is the rounding behind the "410 km" in judgeHop's reason.
    EXPECT_EQ(kilometreText(408), "410 km");
    EXPECT_EQ(kilometreText(4), "0 km");
    EXPECT_EQ(kilometreText(12345678), "12 345 680 km");
}

// The table of extents covers the countries of the world, sorted for its look-up.
TEST(Plausibility, CountryExtentsAreWhole) {
    EXPECT_GT(countryExtents().size(), 200u);
    for (const char* code : {"DE", "US", "JP", "BR", "AU", "ZA", "IN", "FJ"})
        EXPECT_NE(countryExtent(code), nullptr) << code;
    EXPECT_EQ(countryExtent("XX"), nullptr);
    // Only south ≤ north is required: longitudes cannot be ordered for a box across the 180th
    // meridian, such as the Russia case in the rule table.
    for (const CountryExtent& extent : countryExtents())
        EXPECT_LE(extent.south, extent.north) << extent.country;
}

} // namespace
} // namespace netgeo
