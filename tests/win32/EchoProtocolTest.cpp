// The echo helper's request parser against hostile lines, and the answer line both ways.
#include "win32/EchoProtocol.h"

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
