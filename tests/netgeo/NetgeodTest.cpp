#include "Netgeod.h"
#include "TempFolder.h"
#include "TestClient.h"

#include "netgeo/Defaults.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <regex>

namespace netgeo {
namespace {

using namespace std::chrono_literals;
using test::startNetgeod;

TEST(Netgeod, HelpCreditsTheDataSource) {
    ChildProcess process = startNetgeod({"--help"});
    EXPECT_EQ(process.Wait(test::hangBound), 0);
    EXPECT_NE(process.Output().find("IP Geolocation by DB-IP (https://db-ip.com)"),
              std::string::npos);
    EXPECT_NE(process.Output().find("CC BY 4.0"), std::string::npos);
    EXPECT_NE(process.Output().find(builtInDatabasePath()), std::string::npos);

    ChildProcess version = startNetgeod({"--version"});
    EXPECT_EQ(version.Wait(test::hangBound), 0);
    EXPECT_TRUE(version.Output().starts_with("netgeod ")) << version.Output();
}

TEST(Netgeod, BadStartUpExitsTwoWithOneLine) {
    const TempFolder folder("netgeod-test");
    const std::string badOverrides = folder.Write("netgeod-bad.txt", "10.0.0.0/8 50\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"extra"},
        {"--listen"},
        {"--listen", "8080"},
        {"--listen", "127.0.0.1:99999"},
        {"--listen", "127.0.0.1:80x"},
        {"--threads", "0"},
        {"--threads", "many"},
        {"--read-timeout", "-1"},
        {"--read-timeout", "nan"},
        {"--overrides", "/tmp", "--listen", "127.0.0.1:0"},
        {"--help=yes"},
        {"--db", "/nonexistent/netgeo/none.mmdb", "--listen", "127.0.0.1:0"},
        {"--overrides", badOverrides, "--listen", "127.0.0.1:0"},
        {"--overrides", "/nonexistent/netgeo/overrides.txt", "--listen", "127.0.0.1:0"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ChildProcess process = startNetgeod(arguments);
        EXPECT_EQ(process.Wait(test::hangBound), 2);
        const std::string& errors = process.Errors();
        EXPECT_TRUE(errors.starts_with("netgeod: ")) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_TRUE(errors.ends_with("\n")) << errors;
    }
}

TEST(Netgeod, PortInUseExitsOne) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string listen = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    ChildProcess process = startNetgeod({"--listen", listen});
    EXPECT_EQ(process.Wait(test::hangBound), 1);
    EXPECT_NE(process.Errors().find(listen.substr(10)), std::string::npos) << process.Errors();
    ::close(holder);
}

class NetgeodSignal : public testing::TestWithParam<int> {};

TEST_P(NetgeodSignal, ServesUntilTheSignalThenExitsZero) {
    const TempFolder folder("netgeod-test");
    const std::string overrides = folder.Write("netgeod-lab.txt", "10.0.0.0/8 50.11 8.68 Lab\n");
    ChildProcess process = startNetgeod(
        {"--listen", "127.0.0.1:0", "--threads", "2", "--overrides", overrides, "--log-requests"});
    const std::string started = process.ReadErrorLine(test::hangBound);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(started, match,
                                 std::regex("netgeod: listening on 127\\.0\\.0\\.1:(\\d+)\n")))
        << started;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));

    const test::HttpResponse response = test::get(port, test::lookupTarget("10.9.8.7"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(test::desktopReadValue(response.body, "LAT"), "50.11");
    EXPECT_EQ(process.ReadErrorLine(test::hangBound),
              "127.0.0.1 GET /perl/netgeo.cgi?method=getLatLong&target=10.9.8.7 200\n");

    process.Signal(GetParam());
    EXPECT_EQ(process.Wait(test::hangBound), 0);
}

TEST_P(NetgeodSignal, AnswersTheRequestUnderWayThenExits) {
    ChildProcess process =
        startNetgeod({"--listen", "127.0.0.1:0", "--threads", "2", "--drain-seconds", "30"});
    const std::string started = process.ReadErrorLine(test::hangBound);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(started, match,
                                 std::regex("netgeod: listening on 127\\.0\\.0\\.1:(\\d+)\n")))
        << started;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
    test::TestConnection connection(port);
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: netgeod\r\n\r\n";
    ASSERT_TRUE(connection.send(request.substr(0, 8)));

    process.Signal(GetParam());
    EXPECT_EQ(process.ReadErrorLine(test::hangBound), "netgeod: draining\n");
    ASSERT_TRUE(connection.send(request.substr(8)));
    const auto response = connection.readResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 503);
    EXPECT_EQ(response->header("Connection"), "close");
    EXPECT_TRUE(connection.closedWithin(test::hangBound));
    EXPECT_EQ(process.Wait(test::hangBound), 0);
    EXPECT_EQ(process.ReadErrorLine(test::hangBound), "netgeod: stopped\n");
}

// Behind a proxy, the request log names the client that the proxy's header names.
TEST(Netgeod, TheRequestLogNamesTheClientBehindTheProxy) {
    ChildProcess process = startNetgeod({"--listen", "127.0.0.1:0", "--threads", "1",
                                         "--proxy-from", "127.0.0.1", "--log-requests"});
    const std::string started = process.ReadErrorLine(test::hangBound);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(started, match,
                                 std::regex("netgeod: listening on 127\\.0\\.0\\.1:(\\d+)\n")))
        << started;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
    test::TestConnection connection(port, "127.0.0.1");
    ASSERT_TRUE(connection.send("PROXY TCP6 2001:db8::7 ::1 40000 8080\r\nGET /healthz "
                                "HTTP/1.1\r\nHost: netgeod\r\n\r\n"));
    const auto response = connection.readResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(process.ReadErrorLine(test::hangBound), "2001:db8::7 GET /healthz 200\n");
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(test::hangBound), 0);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, NetgeodSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& param) {
                             return param.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

} // namespace
} // namespace netgeo
