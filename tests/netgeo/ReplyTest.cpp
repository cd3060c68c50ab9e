#include "TestClient.h"

#include "netgeo/Ipv6.h"
#include "netgeo/Reply.h"

#include <gtest/gtest.h>

namespace netgeo {
namespace {

using test::desktopReadValue;
using test::lookupTarget;

// No database: only the overrides give positions, so the expected values are exact.
const Locator& overridesOnly() {
    static const Locator locator("/nonexistent/netgeo/none.mmdb",
                                 Overrides::parse("20.0.0.0/8 -89.999 -179.996 Far Corner\n"
                                                  "30.0.0.0/8 52.5 13.4\n",
                                                  "test"));
    return locator;
}

std::vector<std::string> lines(const std::string& body) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t end = body.find("\r\n", start);
        if (end == std::string::npos) {
            result.push_back(body.substr(start) + " <no CR LF>");
            break;
        }
        result.push_back(body.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

TEST(Reply, PositionIsReadableByTheDesktopReader) {
    const Reply reply = answerRequest(lookupTarget("20.1.2.3"), overridesOnly());
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(lines(reply.body),
              (std::vector<std::string>{"TARGET: 20.1.2.3", "CITY: Far Corner",
                                        "LAT_LONG_GRAN: City", "LOOKUP_TYPE: database",
                                        "LAT: -90.00", "LONG: -180.00", "STATUS: OK"}));
    EXPECT_EQ(desktopReadValue(reply.body, "STATUS"), "OK");
    EXPECT_EQ(desktopReadValue(reply.body, "LAT"), "-90.00");
    EXPECT_EQ(desktopReadValue(reply.body, "LONG"), "-180.00");
}

TEST(Reply, AddressWithoutPositionSaysNoMatchLast) {
    const Reply reply = answerRequest(lookupTarget("8.8.8.8"), overridesOnly());
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(lines(reply.body),
              (std::vector<std::string>{"TARGET: 8.8.8.8", "LAT: ", "LONG: ", "STATUS: NO MATCH"}));
    EXPECT_EQ(desktopReadValue(reply.body, "STATUS"), "NO MATCH");
}

// The network and the place's granularity stand beside the place; an address without a
// position says why when it is of special use.
TEST(Reply, NetworkAndGranularityLines) {
    const Location berlin{52.5, 13.4, "Berlin", "Land Berlin", "DE"};
    const Location country{51, 9, "", "", "DE"};
    const Network telekom{3320, "Deutsche Telekom AG"};
    using Lines = std::vector<std::string>;
    const struct {
        Answer answer;
        Lines expected;
    } cases[] = {
        {{"193.99.144.80", berlin, telekom, AddressUse::Public},
         {"TARGET: 193.99.144.80", "CITY: Berlin", "STATE: Land Berlin", "COUNTRY: DE",
          "LAT_LONG_GRAN: City", "LOOKUP_TYPE: database", "ASNUM: 3320",
          "ASNAME: Deutsche Telekom AG", "LAT: 52.50", "LONG: 13.40", "STATUS: OK"}},
        {{"5.1.1.1", country, Network{64500, ""}, AddressUse::Public},
         {"TARGET: 5.1.1.1", "COUNTRY: DE", "LAT_LONG_GRAN: Country", "LOOKUP_TYPE: database",
          "ASNUM: 64500", "LAT: 51.00", "LONG: 9.00", "STATUS: OK"}},
        {{"5.1.1.2", std::nullopt, telekom, AddressUse::Public},
         {"TARGET: 5.1.1.2", "ASNUM: 3320", "ASNAME: Deutsche Telekom AG",
          "LAT: ", "LONG: ", "STATUS: NO MATCH"}},
        {{"10.0.0.1", std::nullopt, std::nullopt, AddressUse::Private},
         {"TARGET: 10.0.0.1", "ADDRESS_TYPE: private", "LAT: ", "LONG: ", "STATUS: NO MATCH"}},
        {{"192.0.2.1", std::nullopt, std::nullopt, AddressUse::Special},
         {"TARGET: 192.0.2.1", "ADDRESS_TYPE: reserved", "LAT: ", "LONG: ", "STATUS: NO MATCH"}},
        // An override's position for a private address: no reason needed.
        {{"10.0.0.2", berlin, std::nullopt, AddressUse::Private},
         {"TARGET: 10.0.0.2", "CITY: Berlin", "STATE: Land Berlin", "COUNTRY: DE",
          "LAT_LONG_GRAN: City", "LOOKUP_TYPE: database", "LAT: 52.50", "LONG: 13.40",
          "STATUS: OK"}},
        // A place by the router's name, for a documentation address too.
        {{"192.0.2.9", berlin, telekom, AddressUse::Special, LocationSource::Hostname, true},
         {"TARGET: 192.0.2.9", "CITY: Berlin", "STATE: Land Berlin", "COUNTRY: DE",
          "LAT_LONG_GRAN: City", "LOOKUP_TYPE: hostname", "ASNUM: 3320",
          "ASNAME: Deutsche Telekom AG", "LAT: 52.50", "LONG: 13.40", "STATUS: OK"}},
        // The name's place won over the database's, which follows LAT and LONG as the second
        // candidate, under keys that hold none of the first lines' keys.
        {{"5.1.1.9", berlin, telekom, AddressUse::Public, LocationSource::Hostname, true,
          Location{32.51, -92.12, "Monroe", "Louisiana", "US"}},
         {"TARGET: 5.1.1.9", "CITY: Berlin", "STATE: Land Berlin", "COUNTRY: DE",
          "LAT_LONG_GRAN: City", "LOOKUP_TYPE: hostname", "ASNUM: 3320",
          "ASNAME: Deutsche Telekom AG", "LAT: 52.50", "LONG: 13.40", "DATABASE_CITYNAME: Monroe",
          "DATABASE_STATENAME: Louisiana", "DATABASE_COUNTRYCODE: US", "DATABASE_GRANULARITY: City",
          "DATABASE_LATITUDE: 32.51", "DATABASE_LONGITUDE: -92.12", "STATUS: OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.target);
        EXPECT_EQ(lines(formatAnswer(c.answer)), c.expected);
    }
    // A name longer than any reply line may be is cut.
    const std::string body =
        formatAnswer({"5.1.1.3", std::nullopt, Network{1, std::string(300, 'n')}, {}});
    EXPECT_NE(body.find("ASNAME: " + std::string(200, 'n') + "\r\n"), std::string::npos);
}

TEST(Reply, RequestTargetsTable) {
    const struct {
        std::string_view requestTarget;
        unsigned status;
        std::string_view statusWord;
    } cases[] = {
        {"/perl/netgeo.cgi?method=getLatLong&target=30.0.0.1", 200, "OK"},
        {"/perl/netgeo.cgi?target=30.0.0.1&method=getLatLong", 200, "OK"},
        {"/perl/netgeo.cgi?method=getLatLong&target=%33%30.0.0.1", 200, "OK"},
        {"/perl/netgeo.cgi?method=getLatLong&target=30.0.0.1&target=8.8.8.8", 200, "OK"},
        {"/perl/netgeo.cgi?method=getLatLong&target=", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=example.com", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=30.0.0.1.5", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=30.0.0", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=030.0.0.1", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=+30.0.0.1", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=%2B30.0.0.1", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=30.0.0.1%00", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=%3A%3Affff%3A30.0.0.1", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=::1", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=%ZZ30.0.0.1", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=1%0D%0ASTATUS:%20OK%0D%0A", 200, "NO MATCH"},
        {"/perl/netgeo.cgi?method=getLatLong&target=LAT:%2012%0D", 200, "NO MATCH"},
        {"/perl/netgeo.cgi", 400, "BAD QUERY"},
        {"/perl/netgeo.cgi?", 400, "BAD QUERY"},
        {"/perl/netgeo.cgi?method=getlatlong&target=30.0.0.1", 400, "BAD QUERY"},
        {"/perl/netgeo.cgi?method=getRecord&target=30.0.0.1", 200, "OK"},
        {"/perl/netgeo.cgi?method=getrecord&target=30.0.0.1", 400, "BAD QUERY"},
        {"/perl/netgeo.cgi?target=30.0.0.1", 400, "BAD QUERY"},
        {"/", 404, "NOT FOUND"},
        {"", 404, "NOT FOUND"},
        {"/perl/netgeo.cgi/x?method=getLatLong&target=30.0.0.1", 404, "NOT FOUND"},
        {"/PERL/netgeo.cgi?method=getLatLong&target=30.0.0.1", 404, "NOT FOUND"},
        {"/perl/netgeo.cgi%3Fmethod=getLatLong&target=30.0.0.1", 404, "NOT FOUND"},
        {"http://host/perl/netgeo.cgi?method=getLatLong&target=30.0.0.1", 404, "NOT FOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestTarget);
        const Reply reply = answerRequest(c.requestTarget, overridesOnly());
        EXPECT_EQ(reply.status, c.status);
        const std::vector<std::string> replyLines = lines(reply.body);
        ASSERT_FALSE(replyLines.empty());
        EXPECT_EQ(replyLines.back(), "STATUS: " + std::string(c.statusWord));
        // Whatever the client sent, the reply holds only printable ASCII, the desktop
        // reader sees the real status, and only one line starts with each key.
        for (const std::string& line : replyLines) {
            EXPECT_EQ(line.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@"
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                             "abcdefghijklmnopqrstuvwxyz{|}~"),
                      std::string::npos)
                << line;
            // An IPv6 address echoed holds colons, but only hex digits beside them, which
            // spell no key.
            if (line.starts_with("TARGET: ") && parseIpv6(line.substr(8)))
                continue;
            EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 1) << line;
        }
        EXPECT_EQ(desktopReadValue(reply.body, "STATUS"), c.statusWord);
        if (c.status == 200) {
            EXPECT_TRUE(replyLines.front().starts_with("TARGET: "));
        }
    }
}

} // namespace
} // namespace netgeo
