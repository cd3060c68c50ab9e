// A whole route search through the main window over real sockets, on the namespace route:
// client - r1 - r2 - r3 (silent) - r4 (no name) - ziel.
#include "RouteFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

using netns::Output;
using netns::Values;

class WindowOnTheNamespaceRoute : public netns::RouteTest {};

TEST_F(WindowOnTheNamespaceRoute, ShowsEveryHopTheSilentOneAndTheDestinationLast) {
    const Output search = topology->InClient({WINDOW_SEARCH, "ziel.tracemap.test"}, 120);
    ASSERT_EQ(search.status, 0) << search.out;
    EXPECT_EQ(Values(search.out, "IP"), std::vector<std::string>{"203.0.113.2"});
    EXPECT_EQ(Values(search.out, "HOST"), std::vector<std::string>{"ziel.tracemap.test"});
    EXPECT_EQ(Values(search.out, "STATUS"),
              std::vector<std::string>{"Suche nach Längen- und Breitengraden!"});
    EXPECT_EQ(Values(search.out, "ROWS"), std::vector<std::string>{"6"});

    const std::vector<std::string> rows = Values(search.out, "ROW");
    const char* expected[] = {
        R"(1 1\|192\.0\.2\.2\|r1\.tracemap\.test\|\d{1,3} ms)",
        R"(2 2\|192\.0\.2\.6\|r2\.tracemap\.test\|\d{1,3} ms)",
        R"(3 3\|0\.0\.0\.0\|\|5\d{3} ms)",
        R"(4 4\|198\.51\.100\.6\|\|\d{1,3} ms)",
        R"(5 5\|203\.0\.113\.2\|ziel\.tracemap\.test\|\d{1,3} ms)",
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << search.out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(std::regex_match(rows[i], std::regex(expected[i]))) << rows[i];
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
    EXPECT_TRUE(std::regex_match(rows[3], std::regex(R"(4 4\|198\.51\.100\.6\|\|\d{1,3} ms)")))
        << rows[3];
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
