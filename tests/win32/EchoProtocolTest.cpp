// The echo helper's request parser against hostile lines, and the answer line both ways.
#include "echo/EchoProtocol.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <string>

using namespace win32;
using echo::Verdict;

namespace {

struct Case {
    std::string line;
    Verdict verdict;
};

TEST(EchoProtocol, OnlyExactRequestsToOneHostAreAccepted) {
    const Case cases[] = {
        {"ECHO 203.0.113.2 3 5000", Verdict::Accepted},
        {"ECHO 127.0.0.1 255 10000", Verdict::Accepted},
        {"ECHO 198.51.100.6 1 1", Verdict::Accepted},
        // Out of range or not plain decimal.
        {"ECHO 203.0.113.2 0 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2 256 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2 -1 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2 +3 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2 03 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 0", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 10001", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 4294967301", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 99999999999999999999", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 0x10", Verdict::Malformed},
        // Addresses the way only a lenient reader takes them.
        {"ECHO 203.0.113.256 3 5000", Verdict::Malformed},
        {"ECHO 203.0.113.02 3 5000", Verdict::Malformed},
        {"ECHO 203.0.113 3 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2.1 3 5000", Verdict::Malformed},
        {"ECHO 0xcb.0.113.2 3 5000", Verdict::Malformed},
        {"ECHO 3405803778 3 5000", Verdict::Malformed},
        {"ECHO ziel.tracemap.test 3 5000", Verdict::Malformed},
        {"ECHO 203.0..2 3 5000", Verdict::Malformed},
        // Shape: blanks, case, fields, line ends, control bytes.
        {"", Verdict::Malformed},
        {"ECHO", Verdict::Malformed},
        {"echo 203.0.113.2 3 5000", Verdict::Malformed},
        {"ECHO  203.0.113.2 3 5000", Verdict::Malformed},
        {" ECHO 203.0.113.2 3 5000", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 5000 ", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 5000 1", Verdict::Malformed},
        {"ECHO 203.0.113.2 3", Verdict::Malformed},
        {"ECHO 203.0.113.2 3 5000\r", Verdict::Malformed},
        {"ECHO\t203.0.113.2 3 5000", Verdict::Malformed},
        {std::string("ECHO 203.0.113.2 3 5000\0", 24), Verdict::Malformed},
        {"ECHO 203.0.113.2 3 5000" + std::string(64, '0'), Verdict::Malformed},
        {std::string(100000, 'A'), Verdict::Malformed},
        // Not one host.
        {"ECHO 255.255.255.255 3 5000", Verdict::Destination},
        {"ECHO 224.0.0.1 3 5000", Verdict::Destination},
        {"ECHO 239.255.255.250 3 5000", Verdict::Destination},
        {"ECHO 240.0.0.1 3 5000", Verdict::Destination},
        {"ECHO 0.0.0.0 3 5000", Verdict::Destination},
        {"ECHO 0.1.2.3 3 5000", Verdict::Destination},
        // IPv6 in its one text form, to one host.
        {"ECHO6 2001:db8:0:3::10 3 5000", Verdict::Accepted},
        {"ECHO6 ::1 255 10000", Verdict::Accepted},
        {"ECHO6 2001:db8::1:0:0:1 1 1", Verdict::Accepted},
        {"ECHO6 1:2:3:4:5:6:7:8 3 5000", Verdict::Accepted},
        {"ECHO6 2001:db8:ffff:ffff:ffff:ffff:ffff:ffff 255 10000", Verdict::Accepted},
        {"ECHO6 64:ff9b::c000:201 3 5000", Verdict::Accepted},
        {"ECHO6 ::fffe:c000:201 3 5000", Verdict::Accepted},
        // Other texts of an IPv6 address, and addresses in the other request form.
        {"ECHO6 2001:DB8::1 3 5000", Verdict::Malformed},
        {"ECHO6 2001:0db8::1 3 5000", Verdict::Malformed},
        {"ECHO6 2001:db8:0:0:0:0:0:1 3 5000", Verdict::Malformed},
        {"ECHO6 2001:db8:0:0:1::1 3 5000", Verdict::Malformed},   // not the first longest run
        {"ECHO6 2001:db8::1:1:1:1:1 3 5000", Verdict::Malformed}, // one zero group shortened
        {"ECHO6 ::ffff:192.0.2.1 3 5000", Verdict::Malformed},
        {"ECHO6 fe80::1%lo 3 5000", Verdict::Malformed},
        {"ECHO6 [::1] 3 5000", Verdict::Malformed},
        {"ECHO6 :::1 3 5000", Verdict::Malformed},
        {"ECHO6 1:2:3:4:5:6:7:8:9 3 5000", Verdict::Malformed},
        {"ECHO6 1::2::3 3 5000", Verdict::Malformed},
        {"ECHO6 ::10000 3 5000", Verdict::Malformed},
        {"ECHO6 : 3 5000", Verdict::Malformed},
        {"ECHO6 203.0.113.2 3 5000", Verdict::Malformed},
        {"ECHO 2001:db8::1 3 5000", Verdict::Malformed},
        {"echo6 2001:db8::1 3 5000", Verdict::Malformed},
        {"ECHO6 2001:db8::1 0 5000", Verdict::Malformed},
        {"ECHO6 2001:db8::1 3 10001", Verdict::Malformed},
        {"ECHO6  2001:db8::1 3 5000", Verdict::Malformed},
        {"ECHO6 2001:db8::1 3 5000 ", Verdict::Malformed},
        {"ECHO6 2001:db8::1 3", Verdict::Malformed},
        {std::string("ECHO6 2001:db8::1\0 3 5000", 25), Verdict::Malformed},
        {"ECHO6 2001:db8:ffff:ffff:ffff:ffff:ffff:ffff 255 10000" + std::string(30, '0'),
         Verdict::Malformed},
        // Not one host.
        {"ECHO6 :: 3 5000", Verdict::Destination},
        {"ECHO6 ff02::1 3 5000", Verdict::Destination},
        {"ECHO6 ff00:: 3 5000", Verdict::Destination},
        {"ECHO6 ff0e::101 3 5000", Verdict::Destination},
        {"ECHO6 ::ffff:c000:201 3 5000", Verdict::Destination},
        {"ECHO6 ::ffff:0:0 3 5000", Verdict::Destination},
        {"ECHO6 ::ffff:ffff:ffff 3 5000", Verdict::Destination},
    };
    for (const Case& c : cases)
        EXPECT_EQ(echo::ParseRequest(c.line).verdict, c.verdict) << c.line.substr(0, 60);
}

TEST(EchoProtocol, AnAcceptedRequestCarriesItsValuesAndNoData) {
    const echo::ParsedRequest parsed = echo::ParseRequest("ECHO 203.0.113.2 3 5000");
    ASSERT_EQ(parsed.verdict, Verdict::Accepted);
    EXPECT_EQ(echo::Dotted(parsed.request.destination), "203.0.113.2");
    EXPECT_EQ(parsed.request.ttl, 3);
    EXPECT_EQ(parsed.request.timeout, 5000u);
    EXPECT_TRUE(parsed.request.data.empty());
    EXPECT_EQ(echo::FormatRequest(parsed.request), "ECHO 203.0.113.2 3 5000");
}

TEST(EchoProtocol, AnAcceptedIPv6RequestCarriesItsAddressAndHopLimit) {
    const echo::ParsedRequest parsed = echo::ParseRequest("ECHO6 2001:db8:0:3::10 3 5000");
    ASSERT_EQ(parsed.verdict, Verdict::Accepted);
    ASSERT_TRUE(parsed.request.destination6);
    const IPv6Address expected{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x10};
    EXPECT_EQ(*parsed.request.destination6, expected);
    EXPECT_EQ(parsed.request.ttl, 3);
    EXPECT_EQ(parsed.request.timeout, 5000u);
    EXPECT_TRUE(parsed.request.data.empty());
    EXPECT_EQ(echo::FormatRequest(parsed.request), "ECHO6 2001:db8:0:3::10 3 5000");
}

// The one text form of RFC 5952, from addresses written in any form inet_pton reads.
TEST(EchoProtocol, IPv6AddressesAreWrittenInTheirOneCompressedForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},    // the first of two runs
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},          // the longer run
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {"0:0:0:0:0:0:0:0", "::"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"1:0:0:0:0:0:0:0", "1::"},
        {"0:1:0:1:0:1:0:1", "0:1:0:1:0:1:0:1"},
        {"FE80:0:0:0:0200:5EFF:FE00:5301", "fe80::200:5eff:fe00:5301"},
        {"::ffff:192.0.2.1", "::ffff:c000:201"}, // no dotted tail
        {"ABCD:EF01:2345:6789:ABCD:EF01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
    };
    for (const auto& [written, expected] : cases) {
        IPv6Address address{};
        ASSERT_EQ(inet_pton(AF_INET6, written, address.data()), 1) << written;
        EXPECT_EQ(echo::IPv6Text(address), expected) << written;
        const auto read = echo::ParseIPv6(expected);
        ASSERT_TRUE(read) << expected;
        EXPECT_EQ(*read, address) << expected;
        if (std::string_view(written) != expected) {
            EXPECT_FALSE(echo::ParseIPv6(written)) << written;
        }
    }
}

TEST(EchoProtocol, TheRequestLineKeepsTheTimeoutWithinTheHelpersBounds) {
    EchoRequest request;
    request.destination = *echo::ParseDotted("192.0.2.1");
    request.ttl = 255;
    request.timeout = 0;
    EXPECT_EQ(echo::FormatRequest(request), "ECHO 192.0.2.1 255 1");
    request.timeout = 4000000000u;
    EXPECT_EQ(echo::FormatRequest(request), "ECHO 192.0.2.1 255 10000");
}

TEST(EchoProtocol, AnswersTravelUnchangedAndNothingElseReadsAsOne) {
    EchoAnswer answer;
    answer.status = IP_TTL_EXPIRED_TRANSIT;
    answer.address = *echo::ParseDotted("198.51.100.6");
    answer.roundTripTime = 4294967295u;
    answer.ttl = 255;
    const std::string line = echo::FormatAnswer(answer);
    EXPECT_EQ(line, "11013 198.51.100.6 4294967295 255");
    const auto read = echo::ParseAnswer(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, answer.status);
    EXPECT_EQ(read->address, answer.address);
    EXPECT_EQ(read->roundTripTime, answer.roundTripTime);
    EXPECT_EQ(read->ttl, answer.ttl);

    for (const char* other :
         {"READY 1", "READY", "ERROR rate", "ERROR request", "0 192.0.2.1 3", "0 192.0.2.1 3 256",
          "0 192.0.2.1 3 64 1", "-1 192.0.2.1 3 64", "4294967296 192.0.2.1 3 64", ""})
        EXPECT_FALSE(echo::ParseAnswer(other)) << other;
}

TEST(EchoProtocol, IPv6AnswersTravelUnchangedAndTheLongestFitsALine) {
    EchoAnswer answer;
    answer.status = 4294967295u;
    answer.address6.fill(0xff);
    answer.roundTripTime = 4294967295u;
    answer.ttl = 255;
    const std::string longest = echo::FormatAnswer(answer, echo::Family::IPv6);
    EXPECT_EQ(longest, "4294967295 ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff 4294967295 255");
    EXPECT_LT(longest.size() + 1, echo::MaxLine + 1); // with its "\n"
    const auto read = echo::ParseAnswer(longest, echo::Family::IPv6);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->address6, answer.address6);
    EXPECT_EQ(read->roundTripTime, answer.roundTripTime);

    const auto expired = echo::ParseAnswer("11013 2001:db8:0:1::1 12 63", echo::Family::IPv6);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, IP_HOP_LIMIT_EXCEEDED);
    EXPECT_EQ(echo::IPv6Text(expired->address6), "2001:db8:0:1::1");
    EXPECT_EQ(expired->ttl, 63);
    EXPECT_TRUE(echo::ParseAnswer("11010 :: 5000 0", echo::Family::IPv6));

    // Each family's answer names an address of that family, in its one form.
    EXPECT_FALSE(echo::ParseAnswer("11013 2001:db8:0:1::1 12 63"));
    EXPECT_FALSE(echo::ParseAnswer("11013 192.0.2.6 12 63", echo::Family::IPv6));
    EXPECT_FALSE(echo::ParseAnswer("11013 2001:db8:0:1:0:0:0:1 12 63", echo::Family::IPv6));
    EXPECT_FALSE(echo::ParseAnswer("11013 [2001:db8::1] 12 63", echo::Family::IPv6));
}

TEST(EchoProtocol, EachGreetingReadsAsWhatItSays) {
    using echo::Greeting;
    const std::pair<std::string, Greeting> cases[] = {
        {"READY 2", Greeting::Serves},
        {"READY 1", Greeting::ServesIPv4Only},
        {"ERROR socket", Greeting::CannotOpenSocket},
        {"ERROR privileges", Greeting::CannotDropPrivileges},
        {"READY", Greeting::OtherVersion},
        {"READY 3", Greeting::OtherVersion},
        {"READY 10", Greeting::OtherVersion},
        {"READY 20", Greeting::OtherVersion},
        {"READY 2 ", Greeting::OtherVersion},
        {"READY 1 ", Greeting::OtherVersion},
        {"READY2", Greeting::Unknown},
        {"ready 2", Greeting::Unknown},
        {"READY 2\r", Greeting::OtherVersion},
        {"ERROR", Greeting::Unknown},
        {"", Greeting::Unknown},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(echo::ReadGreeting(line), expected) << line;
}

} // namespace
