// A whole route search through the main window over real sockets, on the namespace route:
// client - r1 - r2 - r3 (silent) - r4 (no name) - ziel.
#include "Netns.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>

namespace {

using netns::Output;
using netns::Topology;
using netns::Values;

// The namespace route for one test; skipped where namespaces cannot be built.
class WindowOnTheNamespaceRoute : public testing::Test {
protected:
    void SetUp() override {
        const std::string why = netns::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        Topology::Sweep();
        topology = std::make_unique<Topology>();
        ASSERT_TRUE(topology->Ok()) << topology->Error();
    }

    std::unique_ptr<Topology> topology;
};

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
        R"(1 1\|192\.0\.2\.2\|r1\.tracemap\.test\|\d{1,3} ms\|\|)",
        R"(2 2\|192\.0\.2\.6\|r2\.tracemap\.test\|\d{1,3} ms\|\|)",
        R"(3 3\|0\.0\.0\.0\|\|5\d{3} ms\|\|)",
        R"(4 4\|198\.51\.100\.6\|\|\d{1,3} ms\|\|)",
        R"(5 5\|203\.0\.113\.2\|ziel\.tracemap\.test\|\d{1,3} ms\|\|)",
    };
    ASSERT_EQ(rows.size(), std::size(expected)) << search.out;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(std::regex_match(rows[i], std::regex(expected[i]))) << rows[i];
}

TEST_F(WindowOnTheNamespaceRoute, ClosingDuringASearchEndsTheProgramAtOnce) {
    // One second in, the search has not got past the silent third hop, whose echo times out
    // only after five seconds; closing the window does not wait for the probe: when the
    // application object and the window are gone, the probe is still running, on a hop
    // before the fourth, however slowly the machine goes.
    const Output closed =
        topology->InClient({WINDOW_SEARCH, "--close-after", "1000", "ziel.tracemap.test"}, 60);
    EXPECT_EQ(closed.status, 0) << closed.out;
    EXPECT_EQ(Values(closed.out, "CLOSED").size(), 1u) << closed.out;
    const std::vector<std::string> probe = Values(closed.out, "PROBE");
    ASSERT_EQ(probe.size(), 1u) << closed.out;
    EXPECT_TRUE(std::regex_match(probe[0], std::regex("running [123]"))) << probe[0];
}

} // namespace
