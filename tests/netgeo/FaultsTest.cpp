// The service under faults from outside: its database file changed under it, and clients
// that try to hold every connection.

#include "Netgeod.h"
#include "TempFolder.h"
#include "TestClient.h"

#include "netgeo/Defaults.h"
#include "netgeo/GeoDatabase.h"
#include "netgeo/Ipv4.h"
#include "netgeo/Service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace netgeo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::lookupTarget;

// A folder of its own holding a copy of the installed database (never the installed file
// itself: the tests cut and rewrite it).
class DatabaseFolder {
public:
    std::string path(std::string_view name = "city.mmdb") const { return folder_.Path(name); }
    void copyInstalledTo(const std::string& to) const {
        fs::copy_file(builtInDatabasePath(), to, fs::copy_options::overwrite_existing);
    }
    // As `cp` does it: the same file opened with truncation and written anew in pieces.
    void rewriteInPlace() const {
        std::ifstream from(builtInDatabasePath(), std::ios::binary);
        std::ofstream to(path(), std::ios::binary | std::ios::trunc);
        std::vector<char> piece(1 << 20);
        while (from.read(piece.data(), piece.size()) || from.gcount() > 0) {
            to.write(piece.data(), from.gcount());
            std::this_thread::sleep_for(1ms);
        }
    }
    void renameNewFile(std::string_view content = {}) const {
        const std::string next = path("city.mmdb.new");
        if (content.empty())
            copyInstalledTo(next);
        else
            std::ofstream(next, std::ios::binary) << content;
        fs::rename(next, path());
    }

private:
    TempFolder folder_{"netgeo-db"};
};

std::string statusOf(std::uint16_t port, std::string_view address) {
    return test::desktopReadValue(test::get(port, lookupTarget(address)).body, "STATUS");
}

// Asks until the service answers 8.8.8.8 with the status wanted; bounded in time.
bool answersWithin(std::uint16_t port, std::string_view status, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        if (statusOf(port, "8.8.8.8") == status)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(DatabaseFile, CutShortUnderALookUpFindsNothingInsteadOfCrashing) {
    const DatabaseFolder folder;
    folder.copyInstalledTo(folder.path());
    int faults = 0;
    const GeoDatabase database(folder.path(), [&] { ++faults; });
    ASSERT_TRUE(database.find(*parseIpv4("8.8.8.8")).has_value()) << database.problem();

    ASSERT_EQ(::truncate(folder.path().c_str(), 1'000'000), 0);
    for (const char* address : {"8.8.8.8", "193.99.144.80", "1.1.1.1"})
        EXPECT_FALSE(database.find(*parseIpv4(address)).has_value()) << address;
    EXPECT_TRUE(database.damaged());
    EXPECT_EQ(faults, 1);

    // Written whole again in place: the same mapping reads it again.
    folder.rewriteInPlace();
    EXPECT_TRUE(database.find(*parseIpv4("8.8.8.8")).has_value());
}

// Look-ups over HTTP on two threads while the database changes; every request must get an
// answer, and after the change the data is whole again without a restart.
class ChangedUnderLookUps : public testing::TestWithParam<std::string_view> {};

TEST_P(ChangedUnderLookUps, AnswersGoOnAndTheNewFileIsUsed) {
    const DatabaseFolder folder;
    folder.copyInstalledTo(folder.path());
    ServiceOptions options;
    options.databasePath = folder.path();
    options.threads = 2;
    options.requireDatabase = true;
    Service service(options);
    ASSERT_EQ(statusOf(service.port(), "8.8.8.8"), "OK");

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> unanswered{0};
    // Look-ups made so far; a client that has ended adds a share that no wait can reach.
    std::atomic<int> lookups{0};
    constexpr int Unreachable = 1 << 20;
    std::vector<std::thread> clients;
    for (const char* address : {"8.8.8.8", "193.99.144.80"}) {
        clients.emplace_back([&, address] {
            for (int i = 0; i < 5000 && !stop; ++i) {
                const std::string status = statusOf(service.port(), address);
                ++(status == "OK" || status == "NO MATCH" ? answered : unanswered);
                ++lookups;
                lookups.notify_all();
            }
            lookups += Unreachable;
            lookups.notify_all();
        });
    }
    // Until the clients have made two more look-ups than when it is called.
    const auto bothClientsAskAgain = [&lookups] {
        const int target = lookups + 2;
        for (int seen = lookups; seen < target; seen = lookups)
            lookups.wait(seen);
    };
    bothClientsAskAgain(); // the change comes while they are asking
    if (GetParam() == "truncate") {
        ASSERT_EQ(::truncate(folder.path().c_str(), 1'000'000), 0);
        EXPECT_TRUE(answersWithin(service.port(), "NO MATCH", test::hangBound));
        folder.rewriteInPlace();
    } else if (GetParam() == "cp") {
        folder.rewriteInPlace();
    } else {
        folder.renameNewFile();
    }
    bothClientsAskAgain(); // and they go on asking after it
    EXPECT_TRUE(answersWithin(service.port(), "OK", test::hangBound));
    stop = true;
    for (std::thread& client : clients)
        client.join();
    EXPECT_GT(answered, 0);
    EXPECT_EQ(unanswered, 0);
}

INSTANTIATE_TEST_SUITE_P(DatabaseFile, ChangedUnderLookUps,
                         testing::Values("truncate", "cp", "rename"),
                         [](const auto& param) { return std::string(param.param); });

TEST(DatabaseFile, RenamedIntoPlaceIsPickedUpAndABrokenOneKeepsTheOld) {
    const DatabaseFolder folder;
    ServiceOptions options;
    options.databasePath = folder.path(); // not there yet
    Service service(options);
    EXPECT_NE(service.databaseProblem(), "");
    EXPECT_EQ(statusOf(service.port(), "8.8.8.8"), "NO MATCH");

    folder.renameNewFile();
    EXPECT_TRUE(answersWithin(service.port(), "OK", test::hangBound));
    EXPECT_EQ(service.databaseProblem(), "");

    folder.renameNewFile("not a database");
    EXPECT_FALSE(service.reload());
    EXPECT_EQ(statusOf(service.port(), "8.8.8.8"), "OK");
    EXPECT_EQ(service.databaseProblem(), "");
}

TEST(Netgeod, SighupReloadsTheOverridesAndABadFileKeepsTheOld) {
    const TempFolder folder("netgeod-test");
    const std::string overrides = folder.Write("sighup.txt", "10.0.0.0/8 50.11 8.68 Lab\n");
    ChildProcess process =
        test::startNetgeod({"--listen", "127.0.0.1:0", "--overrides", overrides});
    std::smatch match;
    const std::string started = process.ReadErrorLine(test::hangBound);
    ASSERT_TRUE(std::regex_search(started, match, std::regex(":(\\d+)\n"))) << started;
    const auto port = static_cast<std::uint16_t>(std::stoi(match[1]));
    const auto latitude = [&] {
        return test::desktopReadValue(test::get(port, lookupTarget("10.1.1.1")).body, "LAT");
    };
    ASSERT_EQ(latitude(), "50.11");

    std::ofstream(overrides, std::ios::trunc) << "10.0.0.0/8 -1.5 2.5 Moved\n";
    process.Signal(SIGHUP);
    EXPECT_NE(process.ReadErrorLine(test::hangBound).find("database reloaded"), std::string::npos);
    EXPECT_NE(process.ReadErrorLine(test::hangBound).find("IPv6 database reloaded"),
              std::string::npos);
    EXPECT_NE(process.ReadErrorLine(test::hangBound).find("network table reloaded"),
              std::string::npos);
    EXPECT_EQ(process.ReadErrorLine(test::hangBound),
              "netgeod: overrides reloaded from " + overrides + "\n");
    EXPECT_EQ(latitude(), "-1.50");

    std::ofstream(overrides, std::ios::trunc) << "10.0.0.0/8 north 2.5\n";
    process.Signal(SIGHUP);
    process.ReadErrorLine(test::hangBound); // the database again
    process.ReadErrorLine(test::hangBound); // the IPv6 database
    process.ReadErrorLine(test::hangBound); // and the network table
    EXPECT_EQ(process.ReadErrorLine(test::hangBound),
              "netgeod: reload failed, the overrides in use stay: " + overrides +
                  ":1: bad latitude \"north\" (decimal degrees -90 to 90)\n");
    EXPECT_EQ(latitude(), "-1.50");

    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(test::hangBound), 0);
}

TEST(ConnectionLimits, OneClientAtItsLimitLeavesRoomForAnother) {
    ServiceOptions options;
    options.databasePath = "/nonexistent/netgeo/none.mmdb";
    options.maxConnections = 10;
    options.maxConnectionsPerClient = 3;
    Service service(options);
    const std::string get = "GET " + lookupTarget("8.8.8.8") + " HTTP/1.1\r\nHost: x\r\n\r\n";

    // Three idle connections from one address hold its share: a fourth is refused at once.
    std::vector<std::unique_ptr<test::TestConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<test::TestConnection>(service.port(), "127.0.0.2"));
        ASSERT_TRUE(held.back()->send(get));
        ASSERT_TRUE(held.back()->readResponse().has_value());
    }
    test::TestConnection refused(service.port(), "127.0.0.2");
    EXPECT_TRUE(refused.closedWithin(test::hangBound));

    test::TestConnection other(service.port(), "127.0.0.3");
    ASSERT_TRUE(other.send(get));
    const auto response = other.readResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
}

} // namespace
} // namespace netgeo
