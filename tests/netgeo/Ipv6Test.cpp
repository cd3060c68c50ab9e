// IPv6 targets: reading the address, the special-use ranges, overrides with IPv6 ranges and
// positions from the IPv6 database.
#include "TestClient.h"

#include "netgeo/Defaults.h"
#include "netgeo/Ipv6.h"
#include "netgeo/Locator.h"
#include "netgeo/Reply.h"

#include <gtest/gtest.h>

namespace netgeo {
namespace {

// Each accepted spelling must come back from formatIpv6 in one compressed lower-case form, whether
// it has brackets, upper-case hex or leading zeros. Each rejected one must give no value: a zone
// index, a prefix, a triple colon, a trailing space, an unclosed bracket, a bad digit, nine groups
// or a plain IPv4 address.
TEST(Ipv6, ReadsEveryStandardFormAndNothingElse) {
    const struct {
        std::string_view text;
        std::string_view canonical; // empty: not an address
    } cases[] = {
        {"2001:db8::1", "2001:db8::1"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"[2001:db8::1]", "2001:db8::1"},
        {"::1", "::1"},
        {"::", "::"},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"fe80::1%eth0", ""},
        {"2001:db8::/32", ""},
        {"2001:db8:::1", ""},
        {"2001:db8::1 ", ""},
        {"[2001:db8::1", ""},
        {"2001:db8::g", ""},
        {"1:2:3:4:5:6:7:8:9", ""},
        {"192.0.2.1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = parseIpv6(c.text);
        // Presence is asserted before the spelling is compared, so a rejected text that parses
        // stops the test here.
        ASSERT_EQ(address.has_value(), !c.canonical.empty());
        if (address) {
            EXPECT_EQ(formatIpv6(*address), c.canonical);
        }
    }
    // A NUL after a valid address, kept by the explicit length of four, must make the parse fail
    // rather than be cut off.
    EXPECT_FALSE(parseIpv6(std::string_view("::1\0", 4)).has_value());
}

TEST(Ipv6, SpecialUseRanges) {
    const struct {
        std::string_view address;
        bool special;
        // Every private case here is also special. Mapped IPv4, NAT64, Teredo, documentation, 6to4
        // and multicast are special but not private, and pairs such as ::1 and ::2 or 2001:db8::1
        // and 2001:db9::1 sit on range edges.
        bool privateUse;
    } cases[] = {
        {"::", true, false},
        {"::1", true, true},
        {"::2", false, false},
        {"::ffff:8.8.8.8", true, false},
        {"64:ff9b::808:808", true, false},
        {"2001::1", true, false},     // Teredo
        {"2001:db8::1", true, false}, // documentation
        {"2001:db9::1", false, false},
        {"2002:808:808::1", true, false}, // 6to4
        {"fc00::1", true, true},
        {"fdff:ffff::1", true, true},
        {"fe80::1", true, true},
        {"febf::1", true, true},
        {"fec0::1", true, true},
        {"ff02::1", true, false},
        {"2a00:1450:4001::1", false, false},
        {"2001:4860:4860::8888", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Ipv6Address address = *parseIpv6(c.address);
        EXPECT_EQ(isSpecialUse(address), c.special);
        EXPECT_EQ(isPrivateUse(address), c.privateUse);
    }
}

TEST(Ipv6, OverridesTakeIpv6RangesLongestFirst) {
    // The three IPv6 ranges nest, so 2001:db8:1::7 lies in all of them. find must return the most
    // specific match: the host, then the /48, then the /32.
    const Overrides overrides = Overrides::parse("2001:db8::/32 10 20 Wide\n"
                                                 "2001:db8:1::/48 30 40 Narrow\n"
                                                 "2001:db8:1::7 50 60 Host\n"
                                                 "10.0.0.0/8 1 2 Lab\n",
                                                 "six");
    // All four lines are counted, the IPv4 one included.
    EXPECT_EQ(overrides.size(), 4u);
    EXPECT_EQ(overrides.find(*parseIpv6("2001:db8:2::1"))->city, "Wide");
    EXPECT_EQ(overrides.find(*parseIpv6("2001:db8:1::1"))->city, "Narrow");
    EXPECT_EQ(overrides.find(*parseIpv6("2001:db8:1::7"))->city, "Host");
    EXPECT_EQ(overrides.find(*parseIpv6("2001:db9::1")), nullptr);
    EXPECT_EQ(overrides.find(*parseIpv6("::ffff:10.0.0.1")), nullptr) << "IPv4 lives apart";

    // Each message starts with the source name given to parse and the line number, as in six:2 for
    // a range repeated on the second line.
    const struct {
        std::string_view line;
        std::string_view error;
    } bad[] = {
        {"2001:db8::1/129 1 2", "six:1: bad prefix length \"129\""},
        {"2001:db8::1/32 1 2", "six:1: address has bits set beyond the prefix length"},
        {"2001:db8::/32 1 2\n2001:db8::/32 3 4", "six:2: range listed twice"},
        {"2001:db8::zz 1 2", "six:1: bad IPv6 address \"2001?db8??zz\""},
        {"2001:db8::/0128 1 2", "six:1: bad prefix length \"0128\""},
    };
    for (const auto& c : bad) {
        try {
            Overrides::parse(c.line, "six");
            // This marks a line that parsed without error. Only OverrideError is caught here, so
            // any other exception also fails the test.
            ADD_FAILURE() << c.line;
        } catch (const OverrideError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

TEST(Ipv6, TargetsAreLocatedInTheIpv6Database) {
    // The single override covers fd00::/8, which is how the first private case below gets a
    // location.
    const Locator locator(builtInDatabasePath(), Overrides::parse("fd00::/8 50.11 8.68 Lab\n", "t"),
                          builtInNetworksPath(), builtInDatabase6Path());
    // Stops with the database's own problem text if the IPv6 file did not open, since every later
    // check needs it.
    ASSERT_TRUE(locator.database6()->isOpen()) << locator.database6()->problem();

    const Answer google = locator.locate("2001:4860:4860:0:0:0:0:8888");
    // The request spells out the zero groups, and the answer's target must be the compressed form.
    EXPECT_EQ(google.target, "2001:4860:4860::8888");
    ASSERT_TRUE(google.location.has_value());
    // The country is checked only for its two-letter length, not its value; the network number is
    // pinned.
    EXPECT_EQ(google.location->country.size(), 2u);
    ASSERT_TRUE(google.network.has_value());
    EXPECT_EQ(google.network->number, 15169u);

    const struct {
        std::string_view address;
        AddressUse use;
        bool located;
    } cases[] = {
        {"fd00::1", AddressUse::Private, true}, // override
        {"fc00::1", AddressUse::Private, false}, {"fe80::1", AddressUse::Private, false},
        {"::1", AddressUse::Private, false},     {"2001:db8::1", AddressUse::Special, false},
        {"ff02::1", AddressUse::Special, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Answer answer = locator.locate(c.address);
        EXPECT_EQ(answer.use, c.use);
        EXPECT_EQ(answer.location.has_value(), c.located);
        // No private or special address carries a network. Only fd00::1 is located, through the
        // override; the others stay unlocated even though the database is open.
        EXPECT_FALSE(answer.network.has_value());
    }

    // The whole reply, as the desktop reads it.
    const std::string body =
        answerRequest(test::lookupTarget("[2001:4860:4860::8888]"), locator).body;
    EXPECT_EQ(test::desktopReadValue(body, "STATUS"), "OK");
    EXPECT_EQ(test::desktopReadValue(body, "ASNUM"), "15169");
    EXPECT_NE(body.find("TARGET: 2001:4860:4860::8888\r\n"), std::string::npos) << body;
    const std::string privateBody = answerRequest(test::lookupTarget("fe80::1"), locator).body;
    EXPECT_NE(privateBody.find("ADDRESS_TYPE: private\r\n"), std::string::npos) << privateBody;
    // fe80::1 has no override, so it is labelled private and still reports NO MATCH for lack of a
    // position.
    EXPECT_EQ(test::desktopReadValue(privateBody, "STATUS"), "NO MATCH");
}

} // namespace
} // namespace netgeo
