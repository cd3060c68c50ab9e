// A whole route search through the main window over real sockets, on the namespace route:
// client - r1 - r2 - r3 (silent) - r4 (no name) - ziel.
#include "RouteFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

namespace {

using netns::Output;
using netns::Values;

class WindowOnTheNamespaceRoute : public netns::RouteTest {};

// The rows of a whole search of the route, over IPv4 or (six) over IPv6.
void ExpectTheWholeRoute(const Output& search, bool six = false) {
    ASSERT_EQ(search.status, 0) << search.out;
    EXPECT_EQ(Values(search.out, "IP"),
              std::vector<std::string>{six ? "2001:db8:0:5::2" : "203.0.113.2"});
    EXPECT_EQ(Values(search.out, "HOST"),
              std::vector<std::string>{six ? "ziel6.tracemap.test" : "ziel.tracemap.test"});
    EXPECT_EQ(Values(search.out, "STATUS"),
              std::vector<std::string>{"Suche nach Längen- und Breitengraden!"});
    EXPECT_EQ(Values(search.out, "ROWS"), std::vector<std::string>{"6"});

    const std::vector<std::string> rows = Values(search.out, "ROW");
    const std::vector<std::string>& expected =
        six ? netns::WindowHopRows6() : netns::WindowHopRows();
    ASSERT_EQ(rows.size(), expected.size()) << search.out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(std::regex_match(rows[i], std::regex(expected[i]))) << rows[i];
}

TEST_F(WindowOnTheNamespaceRoute, ShowsEveryHopTheSilentOneAndTheDestinationLast) {
    ExpectTheWholeRoute(topology->InClient({WINDOW_SEARCH, "ziel.tracemap.test"}, 120));
}

// An IPv6 address typed in a long form traces the route over IPv6, the same three ways as
// over IPv4: as root through a raw socket, as an ordinary user through a datagram socket
// where ping_group_range lets it, and through the installation's echo helper where not.
// As root the traced route is also saved and opened again: the second window shows the same
// cells and labels.
TEST_F(WindowOnTheNamespaceRoute, AnIPv6AddressIsTracedAsRootAndAsAnOrdinaryUser) {
    const TempFolder folder("tracemap-keep6");
    ASSERT_TRUE(folder.Ok());
    const Output root = topology->InClient(
        {WINDOW_SEARCH, "--keep", folder.Path().string(), "2001:db8:0:5:0:0:0:2"}, 120);
    ExpectTheWholeRoute(root, true);
    EXPECT_EQ(Values(root.out, "SAME"), std::vector<std::string>{"yes"}) << root.out;
    const std::vector<std::string> kept = Values(root.out, "KEPT");
    ASSERT_EQ(kept.size(), netns::WindowHopRows6().size()) << root.out;
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(
            std::regex_match(kept[i], std::regex(netns::WindowHopRows6()[i] + "\\|[^|]*\\|[^|]*")))
            << kept[i];

    // The installations are open to every user; the first one's helper has no capability.
    topology->SetPingGroupRange(true);
    const netns::Installation plain(WINDOW_SEARCH, false);
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    ExpectTheWholeRoute(
        topology->InClient(netns::AsUser("nobody", {plain.Program(), "ziel6.tracemap.test"}), 120),
        true);

    topology->SetPingGroupRange(false);
    const netns::Installation installed(WINDOW_SEARCH, true);
    ASSERT_TRUE(installed.Ok()) << installed.Error();
    ExpectTheWholeRoute(
        topology->InClient(netns::AsUser("nobody", {installed.Program(), "2001:db8:0:5::2"}), 120),
        true);
}

// The traced route copied, saved as JSON and CSV, and opened in a second window: the same
// cells and labels, the saved route's status, and a CSV record per hop.
TEST_F(WindowOnTheNamespaceRoute, ATracedRouteIsCopiedSavedAndOpenedAgainAsItWas) {
    char name[] = "/tmp/tracemap-keep-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string folder = name;
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{folder};
    const Output run =
        topology->InClient({WINDOW_SEARCH, "--keep", folder, "ziel.tracemap.test"}, 120);
    ExpectTheWholeRoute(run);
    EXPECT_EQ(Values(run.out, "SAME"), std::vector<std::string>{"yes"}) << run.out;
    const std::vector<std::string> kept = Values(run.out, "KEPT");
    const std::vector<std::string> copied = Values(run.out, "COPY");
    const std::vector<std::string>& expected = netns::WindowHopRows();
    ASSERT_EQ(kept.size(), expected.size()) << run.out;
    ASSERT_EQ(copied.size(), expected.size() + 1) << run.out;
    EXPECT_EQ(copied[0], "#\tIP-Adresse\tHostname\tRTT\tBreiten\tLängen\tOrt\tNetz");
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The hop columns as the search wrote them, then the position columns.
        EXPECT_TRUE(std::regex_match(kept[i], std::regex(expected[i] + "\\|[^|]*\\|[^|]*")))
            << kept[i];
        EXPECT_EQ(copied[i + 1].substr(0, copied[i + 1].find('\t')), std::to_string(i + 1));
    }
    const std::vector<std::string> status = Values(run.out, "KEPT_STATUS");
    ASSERT_EQ(status.size(), 1u) << run.out;
    EXPECT_TRUE(std::regex_match(status[0], std::regex("Gespeicherte Route vom [0-9.]+ [0-9:]+")))
        << status[0];

    std::ifstream csv(folder + "/route.csv");
    std::vector<std::string> records;
    for (std::string record; std::getline(csv, record);)
        records.push_back(record);
    ASSERT_EQ(records.size(), expected.size() + 1) << "a header and a record per hop";
    EXPECT_EQ(records[1].rfind("ziel.tracemap.test,203.0.113.2,ziel.tracemap.test,", 0), 0u)
        << records[1];
}

// An ordinary user where ping_group_range is "1 0", as on a stock Debian 12, runs the
// program from an installation: with the echo helper's capability, as the set-up and the
// package give it, the search finds the whole route; without it, the first row says what
// to run.
TEST_F(WindowOnTheNamespaceRoute, AnOrdinaryUserTracesThroughTheEchoHelper) {
    topology->SetPingGroupRange(false);
    const netns::Installation installed(WINDOW_SEARCH, true);
    ASSERT_TRUE(installed.Ok()) << installed.Error();
    ExpectTheWholeRoute(topology->InClient(
        netns::AsUser("nobody", {installed.Program(), "ziel.tracemap.test"}), 120));
}

TEST_F(WindowOnTheNamespaceRoute, WithoutTheHelpersCapabilityTheFirstRowSaysWhatToRun) {
    topology->SetPingGroupRange(false);
    const netns::Installation installed(WINDOW_SEARCH, false);
    ASSERT_TRUE(installed.Ok()) << installed.Error();
    const Output search = topology->InClient(
        netns::AsUser("nobody", {installed.Program(), "ziel.tracemap.test"}), 120);
    ASSERT_EQ(search.status, 0) << search.out;
    EXPECT_EQ(Values(search.out, "ROWS"), std::vector<std::string>{"2"});
    EXPECT_EQ(Values(search.out, "ROW"),
              std::vector<std::string>{
                  "1 1||ICMP nicht erlaubt: Abhilfe als root: setcap cap_net_raw+ep " +
                  installed.Helper() +
                  " (dem Echo-Hilfsprogramm fehlt CAP_NET_RAW, und net.ipv4.ping_group_range "
                  "schließt die Gruppe des Benutzers vom ICMP-Socket aus)|"});
}

// Most routers have no reverse name, r4 (198.51.100.6) among them: typed as a dotted
// address it is traced to the end, and the labels name it by its address.
TEST_F(WindowOnTheNamespaceRoute, ADottedAddressWithoutReverseNameIsTracedToTheEnd) {
    const Output search = topology->InClient({WINDOW_SEARCH, "198.51.100.6"}, 120);
    ASSERT_EQ(search.status, 0) << search.out;
    EXPECT_EQ(Values(search.out, "IP"), std::vector<std::string>{"198.51.100.6"});
    EXPECT_EQ(Values(search.out, "HOST"), std::vector<std::string>{"198.51.100.6"});
    EXPECT_EQ(Values(search.out, "ROWS"), std::vector<std::string>{"5"});
    const std::vector<std::string> rows = Values(search.out, "ROW");
    ASSERT_EQ(rows.size(), 4u) << search.out;
    EXPECT_TRUE(std::regex_match(rows[3], std::regex(netns::WindowHopRows()[3]))) << rows[3];
}

// Stop one second in, while the silent third hop's echo waits out its five seconds: the
// next tick enables Start again with that echo still waiting, so the window never waited
// for it; Enter in the host field then starts a new search at once, which runs to its end
// undisturbed by the old probe finishing in the background.
TEST_F(WindowOnTheNamespaceRoute, StopDuringTheSilentHopsWaitFreesStartAtTheNextTick) {
    const Output run =
        topology->InClient({WINDOW_SEARCH, "--stop-after", "1000", "ziel.tracemap.test"}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Values(run.out, "STOP"), std::vector<std::string>{"echo 3"}) << run.out;
    EXPECT_EQ(Values(run.out, "TICKS"), std::vector<std::string>{"1"}) << run.out;
    EXPECT_EQ(Values(run.out, "STARTABLE"), std::vector<std::string>{"waiting"}) << run.out;
    EXPECT_EQ(Values(run.out, "RESTARTED"), std::vector<std::string>{"waiting"}) << run.out;
    EXPECT_EQ(Values(run.out, "HOST"), std::vector<std::string>{"ziel.tracemap.test"});
    EXPECT_EQ(Values(run.out, "STATUS"),
              std::vector<std::string>{"Suche nach Längen- und Breitengraden!"});
    EXPECT_EQ(Values(run.out, "ROWS"), std::vector<std::string>{"6"}) << run.out;
}

TEST_F(WindowOnTheNamespaceRoute, ClosingDuringASearchEndsTheProgramAtOnce) {
    // One second in, the search has not got past the silent third hop, whose echo times out
    // only after five seconds; closing the window does not wait for the probe: right before
    // the program's exit, with the application object and the window gone, an echo of the
    // search still waits, on a hop before the fourth, however slowly the machine goes.
    const Output closed =
        topology->InClient({WINDOW_SEARCH, "--close-after", "1000", "ziel.tracemap.test"}, 60);
    EXPECT_EQ(closed.status, 0) << closed.out;
    EXPECT_EQ(Values(closed.out, "CLOSED").size(), 1u) << closed.out;
    const std::vector<std::string> probe = Values(closed.out, "PROBE");
    ASSERT_EQ(probe.size(), 1u) << closed.out;
    EXPECT_TRUE(std::regex_match(probe[0], std::regex("echo [123]"))) << probe[0];
}

// Closing at twenty moments of a search, from before the first echo to deep in the silent
// hop's wait: every time the program exits cleanly (under a sanitizer a report would make
// the exit status non-zero).
TEST_F(WindowOnTheNamespaceRoute, ClosingAtAnyMomentOfASearchExitsCleanly) {
    for (int ms = 0; ms < 2000; ms += 100) {
        const Output closed = topology->InClient(
            {WINDOW_SEARCH, "--close-after", std::to_string(ms), "ziel.tracemap.test"}, 60);
        EXPECT_EQ(closed.status, 0) << "closed after " << ms << " ms: " << closed.out;
        EXPECT_EQ(Values(closed.out, "CLOSED").size(), 1u) << closed.out;
    }
}

} // namespace
