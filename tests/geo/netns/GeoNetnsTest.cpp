// A whole search through the window on the namespace route, then the positions of its hops
// from netgeod, run with an overrides file beside the window in the client namespace:
// client - r1 - r2 - r3 (silent) - r4 (no name) - ziel.
#include "RouteFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>

namespace {

using netns::Output;
using netns::Values;

class GeolocationOnTheNamespaceRoute : public netns::RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        overrides = testing::TempDir() + "/geo-netns-overrides-" + std::to_string(getpid());
        std::ofstream(overrides) << "# the documentation-range hops of the test route\n"
                                    "192.0.2.2 48.15 11.58 r1 München\n"
                                    "192.0.2.6 52.5 13.4 r2 Berlin\n"
                                    "198.51.100.6 -33.87 151.21 r4 Sydney\n"
                                    "203.0.113.2 40.71 -74.01 ziel New York\n"
                                    "2001:db8:0:1::2 48.15 11.58 r1 München\n"
                                    "2001:db8:0:2::2 52.5 13.4 r2 Berlin\n"
                                    "2001:db8:0:4::/64 -33.87 151.21 r4 Sydney\n"
                                    "2001:db8:0:5::2 40.71 -74.01 ziel New York\n";
    }
    void TearDown() override { std::remove(overrides.c_str()); }

    // A whole search for host through the window, with the map's colours at the given
    // points ("X,Y"): unless given, the projected marker centres of rows 2, 4 and 5 and a
    // point of open sea.
    Output Geolocate(const std::string& host, const std::vector<std::string>& points = {
                                                  "333,64", "570,213", "182,84", "100,250"}) {
        std::vector<std::string> argv{WINDOW_GEOLOCATE, NETGEOD_PATH, GEODB, overrides, host};
        argv.insert(argv.end(), points.begin(), points.end());
        return topology->InClient(argv, 120);
    }

    std::string overrides;
};

// The table of a whole search (the hop columns as hops says, then the positions) and the
// map's markers at the projected centres of rows 2, 4 and 5 (row 1 is never drawn, row 3
// has none), but none at the point of open sea far from the route.
void ExpectPositionsAndMarkers(const Output& run, const std::vector<std::string>& hops) {
    ASSERT_EQ(run.status, 0) << run.out;

    const std::vector<std::string> rows = Values(run.out, "ROW");
    const char* positions[] = {
        R"(\|48\.15\|11\.58)",   R"(\|52\.50\|13\.40)",  R"(\|0,0\|0,0)",
        R"(\|-33\.87\|151\.21)", R"(\|40\.71\|-74\.01)",
    };
    ASSERT_EQ(hops.size(), std::size(positions));
    ASSERT_EQ(rows.size(), hops.size()) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(std::regex_match(rows[i], std::regex(hops[i] + positions[i]))) << rows[i];

    const std::vector<std::string> pixels = Values(run.out, "PIXEL");
    ASSERT_EQ(pixels.size(), 4u) << run.out;
    EXPECT_EQ(pixels[0], "333 64 ff0000");
    EXPECT_EQ(pixels[1], "570 213 ff0000");
    EXPECT_EQ(pixels[2], "182 84 ff0000");
    EXPECT_NE(pixels[3].substr(pixels[3].size() - 6), "ff0000");
}

TEST_F(GeolocationOnTheNamespaceRoute, TheTableGetsEachHopsPositionAndTheMapItsMarkers) {
    ExpectPositionsAndMarkers(Geolocate("ziel.tracemap.test"), netns::WindowHopRows());
}

// The IPv6 hops are located through the same request, the address text as its target.
TEST_F(GeolocationOnTheNamespaceRoute, AnIPv6RouteGetsItsPositionsAndMarkersAlike) {
    ExpectPositionsAndMarkers(Geolocate("ziel6.tracemap.test"), netns::WindowHopRows6());
}

// The same route with routers named as backbones name theirs (the client namespace's hosts
// file gives the reverse names): netgeod places them where their names say, and a hop whose
// name says nothing keeps the place of the overrides.
class RoutersNamedByBackbones : public GeolocationOnTheNamespaceRoute {
protected:
    void SetUp() override {
        GeolocationOnTheNamespaceRoute::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only the target has an override; r1, r2 and r4 are documentation addresses
        // that the database does not place.
        std::ofstream(overrides) << "203.0.113.2 40.71 -74.01 ziel New York\n";
        std::ofstream("/etc/netns/" + topology->Client() + "/hosts")
            << "127.0.0.1 localhost\n"
               "192.0.2.1 client.tracemap.test\n"
               "192.0.2.2 ae-2-3602.ear4.Frankfurt1.Level3.net\n"
               "192.0.2.6 be3187.ccr41.lon13.atlas.cogentco.com\n"
               "198.51.100.2 ffm-bb1-link.ip.twelve99.net\n"
               "198.51.100.6 ae-20.r22.dllstx14.us.bb.gin.ntt.net\n"
               "203.0.113.2 ziel.tracemap.test ziel\n";
    }
};

TEST_F(RoutersNamedByBackbones, HopsAreDrawnInTheCitiesTheirNamesGive) {
    // Marker centres of London (row 2), Dallas (row 4) and New York (row 5) as the map
    // projects them (row 1 is never drawn), and open sea.
    const Output run = Geolocate("ziel.tracemap.test", {"309,66", "143,98", "182,84", "100,250"});
    ASSERT_EQ(run.status, 0) << run.out;

    // Each row's name, and the city (latitude, longitude) that its position must lie within
    // 0.5 degrees of; the silent hop has neither.
    const struct {
        const char* name;
        double latitude;
        double longitude;
        const char* hint;
    } expected[] = {
        {"ae-2-3602.ear4.Frankfurt1.Level3.net", 50.11, 8.68,
         "Frankfurt am Main, .* / Ort nach Hostname"},
        {"be3187.ccr41.lon13.atlas.cogentco.com", 51.51, -0.13, "London, .* / Ort nach Hostname"},
        {"", 0, 0, "Keine Position bekannt"},
        {"ae-20.r22.dllstx14.us.bb.gin.ntt.net", 32.78, -96.80, "Dallas, .* / Ort nach Hostname"},
        {"ziel.tracemap.test", 40.71, -74.01, "ziel New York / Ort nach IP-Datenbank"},
    };
    const std::vector<std::string> rows = Values(run.out, "ROW");
    const std::vector<std::string> hints = Values(run.out, "HINT");
    ASSERT_EQ(rows.size(), std::size(expected)) << run.out;
    ASSERT_EQ(hints.size(), std::size(expected)) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        // "<r> <#>|<address>|<name>|<time>|<latitude>|<longitude>"
        std::smatch cells;
        ASSERT_TRUE(std::regex_match(
            rows[i], cells, std::regex(R"(\d+ \d+\|[^|]*\|([^|]*)\|[^|]*\|([^|]*)\|([^|]*))")));
        EXPECT_EQ(cells[1].str(), expected[i].name);
        if (expected[i].name[0] == '\0') {
            EXPECT_EQ(cells[2].str() + "|" + cells[3].str(), "0,0|0,0");
        } else {
            EXPECT_NEAR(std::atof(cells[2].str().c_str()), expected[i].latitude, 0.5);
            EXPECT_NEAR(std::atof(cells[3].str().c_str()), expected[i].longitude, 0.5);
        }
        EXPECT_TRUE(
            std::regex_match(hints[i], std::regex(std::to_string(i + 1) + " " + expected[i].hint)))
            << hints[i];
    }

    const std::vector<std::string> pixels = Values(run.out, "PIXEL");
    ASSERT_EQ(pixels.size(), 4u) << run.out;
    EXPECT_EQ(pixels[0], "309 66 ff0000");
    EXPECT_EQ(pixels[1], "143 98 ff0000");
    EXPECT_EQ(pixels[2], "182 84 ff0000");
    EXPECT_NE(pixels[3].substr(pixels[3].size() - 6), "ff0000");
}

// The route started in Berlin (--origin), its hops within a millisecond of each other, and
// r4 placed in Sydney by the overrides: light in fibre cannot get there and back in 1 ms.
// Row 4 keeps its figures in the table but is not drawn, its tooltip says why, and the line
// runs from row 2 to row 5 (both in Berlin), nowhere near Sydney.
TEST_F(GeolocationOnTheNamespaceRoute, AHopOnAnotherContinentAtOneMillisecondIsNotDrawn) {
    std::ofstream(overrides) << "192.0.2.2 52.52 13.40 r1 Berlin\n"
                                "192.0.2.6 52.52 13.40 r2 Berlin\n"
                                "198.51.100.6 -33.87 151.21 r4 Sydney\n"
                                "203.0.113.2 52.52 13.40 ziel Berlin\n";
    const Output run = Geolocate("ziel.tracemap.test",
                                 {"--origin", "52.52,13.40", "333,64", "570,213", "451,138"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> rows = Values(run.out, "ROW");
    const std::vector<std::string> hints = Values(run.out, "HINT");
    ASSERT_EQ(rows.size(), 5u) << run.out;
    ASSERT_EQ(hints.size(), 5u) << run.out;
    EXPECT_TRUE(std::regex_search(rows[3], std::regex(R"(\|-33\.87\|151\.21$)"))) << rows[3];
    EXPECT_TRUE(std::regex_match(
        hints[3], std::regex("4 r4 Sydney / Ort nach IP-Datenbank / Nicht gezeichnet: Laut "
                             "Datenbank r4 Sydney – 16 0[0-9]0 km vom Start; [01] ms erlauben "
                             "höchstens [12]00 km / Start eingestellt")))
        << hints[3];
    EXPECT_TRUE(std::regex_match(hints[4], std::regex("5 ziel Berlin / Ort nach IP-Datenbank / "
                                                      "Start eingestellt")))
        << hints[4];

    const std::vector<std::string> pixels = Values(run.out, "PIXEL");
    ASSERT_EQ(pixels.size(), 3u) << run.out;
    EXPECT_EQ(pixels[0], "333 64 ff0000");                       // Berlin
    EXPECT_NE(pixels[1].substr(pixels[1].size() - 6), "ff0000"); // Sydney
    EXPECT_NE(pixels[2].substr(pixels[2].size() - 6), "ff0000"); // half way there
}

} // namespace
