#include "netgeo/Locator.h"
#include "netgeo/Defaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace netgeo {
namespace {

// One locator on the installed database for the whole suite: opening it maps 60 MB.
class LocatorWithDatabase : public testing::Test {
protected:
    static void SetUpTestSuite() {
        locator = std::make_unique<Locator>(
            builtInDatabasePath(),
            Overrides::parse("8.8.8.0/24 1.25 2.5 Override\n10.0.0.0/8 50.11 8.68 Lab\n", "test"));
    }
    static void TearDownTestSuite() { locator.reset(); }

    static inline std::unique_ptr<Locator> locator;
};

TEST_F(LocatorWithDatabase, PublicAddressesLieInTheirRegion) {
    ASSERT_TRUE(locator->database()->isOpen()) << locator->database()->problem();
    // Boxes wide enough for the data to move between releases, narrow enough to tell
    // a continent (or swapped latitude and longitude) apart.
    const struct {
        std::string_view address;
        double south, north, west, east;
        std::string_view country;
    } cases[] = {
        {"8.8.4.4", 25, 50, -125, -65, "US"},   // Google DNS
        {"193.99.144.80", 47, 55, 5, 16, "DE"}, // heise.de
        {"1.1.1.1", -45, -10, 110, 155, "AU"},  // APNIC/Cloudflare research prefix
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Answer answer = locator->locate(c.address);
        EXPECT_EQ(answer.target, c.address);
        ASSERT_TRUE(answer.location.has_value());
        EXPECT_GE(answer.location->latitude, c.south);
        EXPECT_LE(answer.location->latitude, c.north);
        EXPECT_GE(answer.location->longitude, c.west);
        EXPECT_LE(answer.location->longitude, c.east);
        EXPECT_EQ(answer.location->country, c.country);
    }
}

TEST_F(LocatorWithDatabase, SpecialUseAddressesHaveNoPositionUnlessOverridden) {
    for (const std::string_view address :
         {"192.168.1.1", "172.16.5.4", "127.0.0.1", "169.254.0.1", "100.64.0.1", "192.0.2.1",
          "198.51.100.1", "203.0.113.9", "224.0.0.251", "255.255.255.255", "0.0.0.0"}) {
        SCOPED_TRACE(address);
        const Answer answer = locator->locate(address);
        EXPECT_EQ(answer.target, address);
        EXPECT_FALSE(answer.location.has_value());
    }
    const Answer lab = locator->locate("10.20.30.40");
    ASSERT_TRUE(lab.location.has_value());
    EXPECT_EQ(lab.location->city, "Lab");
    EXPECT_DOUBLE_EQ(lab.location->latitude, 50.11);
}

TEST_F(LocatorWithDatabase, OverrideWinsOverTheDatabase) {
    const Answer overridden = locator->locate("8.8.8.8");
    ASSERT_TRUE(overridden.location.has_value());
    EXPECT_DOUBLE_EQ(overridden.location->latitude, 1.25);
    EXPECT_DOUBLE_EQ(overridden.location->longitude, 2.5);
    EXPECT_EQ(overridden.location->city, "Override");
    EXPECT_EQ(overridden.location->country, "");

    const Answer neighbour = locator->locate("8.8.9.8"); // outside the /24: database again
    ASSERT_TRUE(neighbour.location.has_value());
    EXPECT_NE(neighbour.location->city, "Override");
}

TEST_F(LocatorWithDatabase, TextThatIsNoAddressIsEchoedSafelyWithoutPosition) {
    const Answer answer = locator->locate("x\r\nSTATUS: OK\r\n" + std::string(200, 'a'));
    EXPECT_FALSE(answer.location.has_value());
    EXPECT_EQ(answer.target, "xSTATUS? OK" + std::string(49, 'a'));
}

TEST(Locator, MissingDatabaseNamesThePathAndStillAppliesOverrides) {
    const std::string path = "/nonexistent/netgeo/none.mmdb";
    const Locator locator(path, Overrides::parse("10.0.0.0/8 50 8\n", "test"));
    EXPECT_FALSE(locator.database()->isOpen());
    EXPECT_NE(locator.database()->problem().find(path), std::string::npos);
    EXPECT_FALSE(locator.locate("8.8.8.8").location.has_value());
    EXPECT_TRUE(locator.locate("10.1.1.1").location.has_value());
}

} // namespace
} // namespace netgeo
