#include "netgeo/CommandLine.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(line.help || line.version || line.options.logRequests);
}

TEST(CommandLine, ReadsEveryOptionInBothSpellings) {
    const CommandLine line = parseCommandLine(
        {"--listen=[::1]:9000", "--db", "/data/city.mmdb", "--overrides=/etc/o.txt", "--threads",
         "3", "--read-timeout", "0.25", "--max-connections=50", "--log-requests"});
    EXPECT_EQ(line.options.address, "::1");
    EXPECT_EQ(line.options.port, 9000);
    EXPECT_EQ(line.options.databasePath, "/data/city.mmdb");
    EXPECT_EQ(line.options.overridesPath, "/etc/o.txt");
    EXPECT_EQ(line.options.threads, 3u);
    EXPECT_EQ(line.options.readTimeout, std::chrono::milliseconds(250));
    EXPECT_EQ(line.options.maxConnections, 50u);
    EXPECT_TRUE(line.options.logRequests);
}

} // namespace
} // namespace netgeo
