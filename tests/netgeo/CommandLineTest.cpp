#include "netgeo/CommandLine.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace netgeo {
namespace {

TEST(CommandLine, DefaultsListenOnLoopback8080AndRequireTheDatabase) {
    const CommandLine line = parseCommandLine({});
    EXPECT_EQ(line.options.address, "127.0.0.1");
    EXPECT_EQ(line.options.port, 8080);
    EXPECT_GE(line.options.threads, 1u);
    EXPECT_TRUE(line.options.requireDatabase);
    EXPECT_EQ(line.options.databasePath, "");
    EXPECT_EQ(line.options.readTimeout, std::chrono::seconds(10));
    EXPECT_EQ(line.options.drainTime, std::chrono::seconds(5));
    EXPECT_FALSE(line.help || line.version || line.options.logRequests);
    EXPECT_FALSE(line.options.hostnames.has_value()); // the environment decides
}

class CommandLineWithFiles : public testing::Test {
protected:
    TempFolder folder_{"netgeo-test"};
    std::string database_ = folder_.Write("city.mmdb", "x");
    std::string overrides_ = folder_.Write("o.txt", "");
};

TEST_F(CommandLineWithFiles, ReadsEveryOptionInBothSpellings) {
    const CommandLine line = parseCommandLine({"--listen=[::1]:9000",
                                               "--db",
                                               database_,
                                               "--overrides=" + overrides_,
                                               "--threads",
                                               "3",
                                               "--read-timeout",
                                               "0.25",
                                               "--max-connections=50",
                                               "--max-connections-per-client",
                                               "7",
                                               "--log-requests",
                                               "--no-hostnames",
                                               "--drain-seconds=0.5",
                                               "--lookups-per-minute=900",
                                               "--lookups-per-minute-per-client",
                                               "30",
                                               "--proxy-from",
                                               "127.0.0.1,[::1]",
                                               "--proxy-from=::ffff:192.0.2.1"});
    EXPECT_EQ(line.options.address, "::1");
    EXPECT_EQ(line.options.port, 9000);
    EXPECT_EQ(line.options.databasePath, database_);
    EXPECT_EQ(line.options.overridesPath, overrides_);
    EXPECT_EQ(line.options.maxConnectionsPerClient, 7u);
    EXPECT_EQ(line.options.threads, 3u);
    EXPECT_EQ(line.options.readTimeout, std::chrono::milliseconds(250));
    EXPECT_EQ(line.options.maxConnections, 50u);
    EXPECT_TRUE(line.options.logRequests);
    EXPECT_EQ(line.options.hostnames, false);
    EXPECT_EQ(line.options.drainTime, std::chrono::milliseconds(500));
    EXPECT_EQ(parseCommandLine({"--drain-seconds", "0"}).options.drainTime,
              std::chrono::milliseconds(0));
    EXPECT_EQ(line.options.hostnameLimits.lookupsPerMinute, 900u);
    EXPECT_EQ(line.options.hostnameLimits.lookupsPerMinutePerClient, 30u);
    // Lists add up; an IPv4 address carried in IPv6 is the IPv4 address that peers have.
    std::vector<std::string> proxies;
    for (const auto& proxy : line.options.proxies)
        proxies.push_back(proxy.to_string());
    EXPECT_EQ(proxies, (std::vector<std::string>{"127.0.0.1", "::1", "192.0.2.1"}));
}

TEST_F(CommandLineWithFiles, RefusesBadNumbersAndFilesWithABoundedMessage) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--read-timeout", "nan"}, "--read-timeout: bad value \"nan\" (0.001 to 86400 seconds)"},
        {{"--read-timeout", "-nan"}, "--read-timeout: bad value \"-nan\" (0.001 to 86400 seconds)"},
        {{"--read-timeout", "inf"}, "--read-timeout: bad value \"inf\" (0.001 to 86400 seconds)"},
        {{"--read-timeout", "1e9"}, "--read-timeout: bad value \"1e9\" (0.001 to 86400 seconds)"},
        {{"--read-timeout", "0"}, "--read-timeout: bad value \"0\" (0.001 to 86400 seconds)"},
        {{"--drain-seconds", "3601"}, "--drain-seconds: bad value \"3601\" (0 to 3600 seconds)"},
        {{"--drain-seconds", "-0.5"}, "--drain-seconds: bad value \"-0.5\" (0 to 3600 seconds)"},
        {{"--threads", "1025"}, "--threads: bad value \"1025\" (1 to 1024)"},
        {{"--max-connections", "-1"}, "--max-connections: bad value \"-1\" (1 to 1000000)"},
        {{"--max-connections-per-client", "0"},
         "--max-connections-per-client: bad value \"0\" (1 to 1000000)"},
        {{"--lookups-per-minute", "0"}, "--lookups-per-minute: bad value \"0\" (1 to 1000000)"},
        {{"--lookups-per-minute-per-client", "1.5"},
         "--lookups-per-minute-per-client: bad value \"1.5\" (1 to 1000000)"},
        {{"--threads", std::string(100'000, '9')},
         "--threads: bad value \"" + std::string(40, '9') + "...\" (1 to 1024)"},
        {{std::string(100'000, 'x')},
         "unknown option \"" + std::string(40, 'x') + "...\" (see --help)"},
        {{"--overrides", folder}, "--overrides: " + folder + " cannot be read: it is a directory"},
        {{"--db", folder}, "--db: " + folder + " cannot be read: it is a directory"},
        {{"--db", "/dev/null"}, "--db: /dev/null cannot be read: it is not a regular file"},
        {{"--proxy-from", "127.0.0.1,proxy.example"},
         "--proxy-from: bad address \"proxy.example\" (expected ADDR[,ADDR...])"},
        {{"--proxy-from", "127.0.0.1,"},
         "--proxy-from: bad address \"\" (expected ADDR[,ADDR...])"},
        {{"--proxy-from", "127.1"},
         "--proxy-from: bad address \"127.1\" (expected ADDR[,ADDR...])"},
        {{"--proxy-from", "fe80::1%lo"},
         "--proxy-from: bad address \"fe80??1%lo\" (expected ADDR[,ADDR...])"},
        {{"--overrides", "/nonexistent/o.txt"},
         "--overrides: /nonexistent/o.txt cannot be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front().substr(0, 40));
        try {
            parseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// The usage fits a terminal, ends with a line of its own and credits every data source.
TEST(CommandLine, TheUsageFitsATerminalAndCreditsItsData) {
    const std::string usage = usageText();
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(usage.back(), '\n');
    EXPECT_EQ(usage.find("\n\n\n"), std::string::npos);
    std::size_t start = 0;
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        const std::string line = usage.substr(start, end - start);
        // The built-in paths are as long as the folder the program lies in.
        if (line.find("/share/tracemap/") == std::string::npos) {
            EXPECT_LE(line.size(), 79u) << line;
        }
        start = end + 1;
    }
    for (const char* source : {"DB-IP", "RouteViews", "GeoNames"})
        EXPECT_NE(usage.find(source), std::string::npos) << source;
}

} // namespace
} // namespace netgeo
