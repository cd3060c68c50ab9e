/*
 * Checks the IPv4 helpers from three sides. parseIpv4 and formatIpv4 must undo each other on
 * well-formed dotted quads, and parseIpv4 must give no value for each malformed text listed.
 * isSpecialUse must switch exactly at the first and last address of each range. The tests share no
 * state, and SCOPED_TRACE names the input of any failing case.
 */
#include "netgeo/Ipv4.h"

#include <gtest/gtest.h>

namespace netgeo {
namespace {

TEST(Ipv4, ReadsStrictDottedQuadsAndWritesThemBack) {
    const struct {
        std::string_view text;
        std::uint32_t value;
    } cases[] = {
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"8.8.8.8", 0x08080808},
        {"193.99.144.80", 0xC1639050},
        {"10.0.100.200", 0x0A0064C8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // ASSERT, not EXPECT: if the parse fails, the test stops before formatIpv4 is compared
        // against a value that parsing never produced.
        ASSERT_EQ(parseIpv4(c.text), c.value);
        EXPECT_EQ(formatIpv4(c.value), c.text);
    }
}

TEST(Ipv4, RejectsAnythingButAStrictDottedQuad) {
    // Each text here is refused: too few or too many parts, values above 255, signs, whitespace, a
    // NUL that the explicit length of eight keeps, leading zeros, empty parts, IPv6 forms, hex, a
    // single number, prefixes and ports.
    const std::string_view cases[] = {
        "",
        "1.2.3",
        "1.2.3.4.5",
        "256.1.1.1",
        "1.2.3.1000",
        "1.2.3.-4",
        "+1.2.3.4",
        " 1.2.3.4",
        "1.2.3.4 ",
        "1.2.3.4\n",
        std::string_view("1.2.3.4\0", 8),
        "01.2.3.4",
        "1.2.3.00",
        "1..3.4",
        "1.2.3.4.",
        ".1.2.3.4",
        "::1",
        "::ffff:1.2.3.4",
        "example.com",
        "0x7f.0.0.1",
        "4294967295",
        "1.2.3.4/24",
        "1.2.3.4:80",
        "\xef\xbc\x91.2.3.4", // full-width digit one
    };
    for (const std::string_view text : cases) {
        // PrintToString escapes control and non-ASCII bytes, so the trace stays readable.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        EXPECT_FALSE(parseIpv4(text).has_value());
    }
}

TEST(Ipv4, SpecialUseRangesEndExactlyAtTheirBorders) {
    const struct {
        std::string_view address;
        bool special;
    } cases[] = {
        {"0.0.0.0", true},          {"0.255.255.255", true},   {"1.0.0.0", false},
        {"9.255.255.255", false},   {"10.0.0.0", true},        {"10.255.255.255", true},
        {"11.0.0.0", false},        {"100.63.255.255", false}, {"100.64.0.0", true},
        {"100.127.255.255", true},  {"100.128.0.0", false},    {"126.255.255.255", false},
        {"127.0.0.1", true},        {"169.254.10.1", true},    {"169.255.0.0", false},
        {"172.15.255.255", false},  {"172.16.0.0", true},      {"172.31.255.255", true},
        {"172.32.0.0", false},      {"192.0.0.8", true},       {"192.0.2.1", true},
        {"192.0.3.0", false},       {"192.88.99.1", true},     {"192.167.255.255", false},
        {"192.168.1.1", true},      {"192.169.0.0", false},    {"198.17.255.255", false},
        {"198.18.0.0", true},       {"198.19.255.255", true},  {"198.20.0.0", false},
        {"198.51.100.7", true},     {"203.0.113.255", true},   {"203.0.114.0", false},
        {"223.255.255.255", false}, {"224.0.0.1", true},       {"239.255.255.255", true},
        {"240.0.0.1", true},        {"255.255.255.255", true}, {"8.8.8.8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isSpecialUse(*parseIpv4(c.address)), c.special);
    }
}

} // namespace
} // namespace netgeo
