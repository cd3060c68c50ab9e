// A whole search through the window on the namespace route, then the positions of its hops
// from netgeod, run with an overrides file beside the window in the client namespace:
// client - r1 - r2 - r3 (silent) - r4 (no name) - ziel.
#include "RouteFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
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

    // A whole search for host through the window, with the map's colours at the projected
    // marker centres of rows 2, 4 and 5 and at a point of open sea.
    Output Geolocate(const std::string& host) {
        return topology->InClient({WINDOW_GEOLOCATE, NETGEOD_PATH, GEODB, overrides, host, "333,64",
                                   "570,213", "182,84", "100,250"},
                                  120);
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

} // namespace
