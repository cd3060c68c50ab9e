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
                                    "203.0.113.2 40.71 -74.01 ziel New York\n";
    }
    void TearDown() override { std::remove(overrides.c_str()); }

    std::string overrides;
};

TEST_F(GeolocationOnTheNamespaceRoute, TheTableGetsEachHopsPositionAndTheMapItsMarkers) {
    // Projected marker centres of rows 2, 4 and 5 (row 1 is never drawn, row 3 has none),
    // and a point of open sea far from the route.
    const Output run =
        topology->InClient({WINDOW_GEOLOCATE, NETGEOD_PATH, GEODB, overrides, "ziel.tracemap.test",
                            "333,64", "570,213", "182,84", "100,250"},
                           120);
    ASSERT_EQ(run.status, 0) << run.out;

    const std::vector<std::string> rows = Values(run.out, "ROW");
    const char* expected[] = {
        R"(1 1\|192\.0\.2\.2\|r1\.tracemap\.test\|\d{1,3} ms\|48\.15\|11\.58)",
        R"(2 2\|192\.0\.2\.6\|r2\.tracemap\.test\|\d{1,3} ms\|52\.50\|13\.40)",
        R"(3 3\|0\.0\.0\.0\|\|5\d{3} ms\|0,0\|0,0)",
        R"(4 4\|198\.51\.100\.6\|\|\d{1,3} ms\|-33\.87\|151\.21)",
        R"(5 5\|203\.0\.113\.2\|ziel\.tracemap\.test\|\d{1,3} ms\|40\.71\|-74\.01)",
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(std::regex_match(rows[i], std::regex(expected[i]))) << rows[i];

    const std::vector<std::string> pixels = Values(run.out, "PIXEL");
    ASSERT_EQ(pixels.size(), 4u) << run.out;
    EXPECT_EQ(pixels[0], "333 64 ff0000");
    EXPECT_EQ(pixels[1], "570 213 ff0000");
    EXPECT_EQ(pixels[2], "182 84 ff0000");
    EXPECT_NE(pixels[3].substr(pixels[3].size() - 6), "ff0000");
}

} // namespace
