// A proxy in front of the service names each client in a PROXY protocol header: the header
// read strictly (a table of forms and breaches), taken only from the proxies named, and
// every per-client limit counting the client it names, an IPv6 client by its /64.
#include "ScriptedResolver.h"
#include "TestClient.h"

#include "netgeo/ProxyHeader.h"
#include "netgeo/Service.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <memory>
#include <string>
#include <vector>

namespace netgeo {
namespace {

using test::lookupTarget;
using test::TestConnection;

const std::string v2Signature("\r\n\r\n\0\r\nQUIT\n", 12);

// A version 2 header: command byte, family byte, and the tail (addresses, extensions).
std::string v2(unsigned char command, unsigned char family, const std::string& tail) {
    std::string header = v2Signature;
    header += static_cast<char>(command);
    header += static_cast<char>(family);
    header += static_cast<char>(tail.size() >> 8);
    header += static_cast<char>(tail.size() & 0xFF);
    return header + tail;
}

template <typename Bytes> std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The address block of a relayed TCP connection from client (port 40000) to the service
// (127.0.0.1 or ::1, port 8080).
std::string addressBlock(const std::string& client) {
    const auto address = boost::asio::ip::make_address(client);
    const std::string ports("\x9c\x40\x1f\x90", 4);
    if (address.is_v4())
        return text(address.to_v4().to_bytes()) +
               text(boost::asio::ip::make_address_v4("127.0.0.1").to_bytes()) + ports;
    return text(address.to_v6().to_bytes()) +
           text(boost::asio::ip::make_address_v6("::1").to_bytes()) + ports;
}

// What HAProxy's send-proxy-v2 sends for a client's connection.
std::string proxyV2(const std::string& client) {
    const bool v6 = client.find(':') != std::string::npos;
    return v2(0x21, v6 ? 0x21 : 0x11, addressBlock(client));
}

// What it sends for a health check: LOCAL, no addresses.
const std::string localV2 = v2(0x20, 0x00, "");

std::string request(std::string_view address) {
    return "GET " + lookupTarget(address) + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

struct Form {
    const char* name;
    std::string bytes;
    ProxyHeader::State state;
    std::string client;   // Complete: the client named, empty for none
    std::size_t size = 0; // Complete: the header's size, 0 for all of bytes
};

using State = ProxyHeader::State;

std::vector<Form> forms() {
    const std::string inet = addressBlock("198.51.100.7");
    const std::string alpn = std::string("\x01\x00\x08", 3) + "http/1.1";
    const std::string v1 = "PROXY TCP4 192.0.2.1 127.0.0.1 56324 8080\r\n";
    return {
        {"V1Tcp4", v1, State::Complete, "192.0.2.1"},
        {"V1Tcp6", "PROXY TCP6 2001:db8::1 ::1 1 65535\r\n", State::Complete, "2001:db8::1"},
        {"V1Unknown", "PROXY UNKNOWN\r\n", State::Complete, ""},
        {"V1UnknownWithAddresses", "PROXY UNKNOWN ffff::1 ::1 1 2\r\n", State::Complete, ""},
        {"V1ThenRequest", v1 + request("8.8.8.8"), State::Complete, "192.0.2.1", v1.size()},
        {"V2Inet", proxyV2("198.51.100.7"), State::Complete, "198.51.100.7"},
        {"V2Inet6", proxyV2("2001:db8:1:2::9"), State::Complete, "2001:db8:1:2::9"},
        {"V2Local", localV2, State::Complete, ""},
        {"V2LocalWithAddresses", v2(0x20, 0x11, inet), State::Complete, ""},
        {"V2UnspecifiedFamily", v2(0x21, 0x00, ""), State::Complete, ""},
        {"V2Unix", v2(0x21, 0x31, std::string(216, 'u')), State::Complete, ""},
        {"V2WithExtension", v2(0x21, 0x11, inet + alpn), State::Complete, "198.51.100.7"},
        {"V2ThenRequest", proxyV2("198.51.100.7") + request("8.8.8.8"), State::Complete,
         "198.51.100.7", 28},

        {"Nothing", "", State::Incomplete, ""},
        {"V1Beginning", "PROX", State::Incomplete, ""},
        {"V1WithoutEnd", "PROXY TCP4 192.0.2.1 127.0.0.1", State::Incomplete, ""},
        {"V1CrLast", "PROXY TCP4 192.0.2.1 127.0.0.1 1 2\r", State::Incomplete, ""},
        {"V2Signature", v2Signature.substr(0, 7), State::Incomplete, ""},
        {"V2Fixed", proxyV2("198.51.100.7").substr(0, 15), State::Incomplete, ""},
        {"V2AddressesCut", proxyV2("198.51.100.7").substr(0, 27), State::Incomplete, ""},

        {"Request", request("8.8.8.8"), State::Malformed, ""},
        {"V1LowerCase", "proxy TCP4 192.0.2.1 127.0.0.1 1 2\r\n", State::Malformed, ""},
        {"V1NoPort", "PROXY TCP4 192.0.2.1 127.0.0.1 56324\r\n", State::Malformed, ""},
        {"V1ExtraField", "PROXY TCP4 192.0.2.1 127.0.0.1 1 2 3\r\n", State::Malformed, ""},
        {"V1DoubleSpace", "PROXY TCP4  192.0.2.1 127.0.0.1 1 2\r\n", State::Malformed, ""},
        {"V1Tcp4WithIpv6", "PROXY TCP4 2001:db8::1 ::1 1 2\r\n", State::Malformed, ""},
        {"V1Tcp6WithIpv4", "PROXY TCP6 192.0.2.1 127.0.0.1 1 2\r\n", State::Malformed, ""},
        {"V1ShortIpv4", "PROXY TCP4 127.1 127.0.0.1 1 2\r\n", State::Malformed, ""},
        {"V1LeadingZeroOctet", "PROXY TCP4 010.0.0.1 127.0.0.1 1 2\r\n", State::Malformed, ""},
        {"V1Scope", "PROXY TCP6 fe80::1%eth0 ::1 1 2\r\n", State::Malformed, ""},
        {"V1LeadingZeroPort", "PROXY TCP4 192.0.2.1 127.0.0.1 080 2\r\n", State::Malformed, ""},
        {"V1PortTooLarge", "PROXY TCP4 192.0.2.1 127.0.0.1 65536 2\r\n", State::Malformed, ""},
        {"V1SignedPort", "PROXY TCP4 192.0.2.1 127.0.0.1 +1 2\r\n", State::Malformed, ""},
        {"V1OtherProtocol", "PROXY UDP4 192.0.2.1 127.0.0.1 1 2\r\n", State::Malformed, ""},
        {"V1UnknownAndMore", "PROXY UNKNOWNX\r\n", State::Malformed, ""},
        {"V1BareLineFeed", "PROXY TCP4 192.0.2.1 127.0.0.1 1 2\n" + request("8.8.8.8"),
         State::Malformed, ""},
        {"V1LoneCr", "PROXY TCP4 192.0.2.1\r127.0.0.1 1 2", State::Malformed, ""},
        {"V1Nul", std::string("PROXY UNKNOWN \0\r\n", 17), State::Malformed, ""},
        {"V1TooLong", "PROXY UNKNOWN " + std::string(100, 'a') + "\r\n", State::Malformed, ""},
        {"V1TooLongWithoutEnd", "PROXY UNKNOWN " + std::string(100, 'a'), State::Malformed, ""},
        {"V2BrokenSignature", "\r\n\r\n\0\r\nQUIZ\n" + std::string(20, '\0'), State::Malformed, ""},
        {"V2Version1", v2(0x11, 0x11, inet), State::Malformed, ""},
        {"V2Version3", v2(0x31, 0x11, inet), State::Malformed, ""},
        {"V2Command2", v2(0x22, 0x11, inet), State::Malformed, ""},
        {"V2Datagram", v2(0x21, 0x12, inet), State::Malformed, ""},
        {"V2Family4", v2(0x21, 0x41, inet), State::Malformed, ""},
        {"V2UnspecifiedStream", v2(0x21, 0x01, ""), State::Malformed, ""},
        {"V2Inet6TransportUnspecified", v2(0x21, 0x20, addressBlock("::2")), State::Malformed, ""},
        {"V2ShortBlock", v2(0x21, 0x11, inet.substr(0, 11)), State::Malformed, ""},
        {"V2Inet6BlockOfInet", v2(0x21, 0x21, inet), State::Malformed, ""},
        {"V2ExtensionTooLong", v2(0x21, 0x11, inet + std::string("\x01\x00\x09", 3) + "http/1.1"),
         State::Malformed, ""},
        {"V2ExtensionCut", v2(0x21, 0x11, inet + std::string("\x01\x00", 2)), State::Malformed, ""},
        // Refused on its length alone, before the tail has come.
        {"V2TailTooLong", v2(0x21, 0x11, inet).substr(0, 14) + std::string("\x04\x01", 2),
         State::Malformed, ""},
    };
}

class ProxyHeaderForms : public testing::TestWithParam<Form> {};

TEST_P(ProxyHeaderForms, AreReadStrictly) {
    const Form& form = GetParam();
    const ProxyHeader header = readProxyHeader(form.bytes);
    ASSERT_EQ(header.state, form.state);
    if (form.state != State::Complete)
        return;
    EXPECT_EQ(header.size, form.size == 0 ? form.bytes.size() : form.size);
    EXPECT_EQ(header.client ? header.client->to_string() : std::string(), form.client);
}

INSTANTIATE_TEST_SUITE_P(ProxyHeader, ProxyHeaderForms, testing::ValuesIn(forms()),
                         [](const testing::TestParamInfo<Form>& form) {
                             return std::string(form.param.name);
                         });

// Every way a header can arrive: in pieces of one byte, each prefix is Incomplete until the
// whole has come.
TEST(ProxyHeader, EveryBeginningOfAHeaderAsksForMore) {
    for (const std::string& header :
         {std::string("PROXY TCP6 2001:db8::1 ::1 1 65535\r\n"), proxyV2("2001:db8::1")}) {
        for (std::size_t n = 0; n < header.size(); ++n)
            EXPECT_EQ(readProxyHeader(header.substr(0, n)).state, State::Incomplete) << n;
        EXPECT_EQ(readProxyHeader(header).state, State::Complete);
    }
}

// A service behind a proxy on 127.0.0.1: ten connections per client.
class BehindProxy : public testing::Test {
protected:
    void start(std::shared_ptr<test::ScriptedResolver> resolver = nullptr) {
        ServiceOptions options;
        options.threads = 1;
        options.maxConnectionsPerClient = 10;
        options.proxies = {boost::asio::ip::make_address("127.0.0.1")};
        options.hostnames = resolver != nullptr;
        options.resolver = resolver;
        options.placeOfHostname = [](std::string_view name) -> std::optional<Location> {
            if (name.ends_with(".fra.example"))
                return Location{50.11, 8.68, "Frankfurt am Main", "Hessen", "DE"};
            return std::nullopt;
        };
        options.hostnameLimits = limits;
        service = std::make_unique<Service>(options);
    }

    // A connection from the proxy that relays client's: header and one request sent.
    std::unique_ptr<TestConnection> relay(const std::string& client,
                                          std::string_view address = "8.8.8.8") {
        auto connection = std::make_unique<TestConnection>(service->port(), "127.0.0.1");
        EXPECT_TRUE(connection->send(proxyV2(client) + request(address)));
        return connection;
    }

    HostnameLimits limits;
    std::unique_ptr<Service> service;
};

bool answered(TestConnection& connection) {
    const auto response = connection.readResponse();
    return response && response->status == 200 && response->body.starts_with("TARGET: ");
}

TEST_F(BehindProxy, OnlyTheNamedProxiesSendAHeaderAndTheyAlwaysDo) {
    start();
    const struct {
        const char* name;
        const char* from;
        std::string bytes;
        bool served;
    } cases[] = {
        {"client's connection relayed", "127.0.0.1", proxyV2("192.0.2.10"), true},
        {"version 1 relayed", "127.0.0.1", "PROXY TCP4 192.0.2.10 127.0.0.1 1 8080\r\n", true},
        {"health check (LOCAL)", "127.0.0.1", localV2, true},
        {"proxy without a header", "127.0.0.1", "", false},
        {"proxy with a broken header", "127.0.0.1", proxyV2("192.0.2.10").substr(0, 12) + "x",
         false},
        {"other peer with version 2", "127.0.0.2", proxyV2("192.0.2.10"), false},
        {"other peer with version 1", "127.0.0.2", "PROXY TCP4 192.0.2.10 127.0.0.1 1 8080\r\n",
         false},
        {"other peer plain", "127.0.0.2", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestConnection connection(service->port(), c.from);
        connection.send(c.bytes + request("8.8.8.8"));
        EXPECT_EQ(answered(connection), c.served);
        if (!c.served) {
            EXPECT_TRUE(connection.closedWithin(test::hangBound));
        }
    }
}

// One client through the proxy holds its ten connections: its eleventh is refused, the
// proxy's other clients and its health checks are served. Forty addresses of one /64 are
// one client; the next /64 is another.
TEST_F(BehindProxy, ConnectionsCountByTheClientThatTheHeaderNames) {
    start();
    // IPv4: one address forty times; IPv6: forty addresses of one /64.
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        std::vector<std::unique_ptr<TestConnection>> held;
        int served = 0;
        for (int i = 1; i <= 40; ++i) {
            held.push_back(relay(v6 ? "2001:db8:1:2::" + std::to_string(i) : "192.0.2.10"));
            served += answered(*held.back()) ? 1 : 0;
        }
        EXPECT_EQ(served, 10);
        for (const char* other : {"192.0.2.11", "2001:db8:1:3::1"}) {
            auto connection = relay(other);
            EXPECT_TRUE(answered(*connection)) << other;
        }
        TestConnection check(service->port(), "127.0.0.1");
        check.send(localV2 + request("8.8.8.8"));
        EXPECT_TRUE(answered(check));
    }
}

// The look-up share likewise: forty addresses of one /64 asking for new addresses get one
// client's share of names, a client of the next /64 its own.
TEST_F(BehindProxy, LookUpSharesCountByTheClientThatTheHeaderNames) {
    const auto resolver = std::make_shared<test::ScriptedResolver>(
        [](const std::string&) { return std::optional<std::string>("ae-1.cr1.fra.example"); });
    limits.lookupsPerMinutePerClient = 5;
    start(resolver);
    int names = 0;
    for (int i = 1; i <= 40; ++i) {
        auto connection =
            relay("2001:db8:1:2::" + std::to_string(i), "198.51.100." + std::to_string(i));
        const auto response = connection->readResponse();
        ASSERT_TRUE(response.has_value()) << i;
        if (response->body.find("LOOKUP_TYPE: hostname") != std::string::npos)
            ++names;
    }
    // A share of five a minute, and what it gains back while the requests run.
    EXPECT_GE(names, 5);
    EXPECT_LE(names, 6);
    auto other = relay("2001:db8:1:3::1", "198.51.100.200");
    const auto response = other->readResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_NE(response->body.find("LOOKUP_TYPE: hostname"), std::string::npos) << response->body;
    EXPECT_TRUE(resolver->releaseAndWait());
    service.reset();
}

} // namespace
} // namespace netgeo
