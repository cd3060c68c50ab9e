// A fixture that builds the namespace route for each test; the test is skipped where
// namespaces cannot be built.
#pragma once

#include "Netns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace netns {

class RouteTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string why = Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        Topology::Sweep();
        topology = std::make_unique<Topology>();
        ASSERT_TRUE(topology->Ok()) << topology->Error();
    }

    std::unique_ptr<Topology> topology;
};

// The hop columns (#, address, name, round trip) of the data rows that the window shows
// after a search for ziel.tracemap.test, one pattern a ROW line ("<r> <col 0>|…"): r3 is
// silent, so its row waits out the five-second time-out; r4 has no reverse name.
inline const std::vector<std::string>& WindowHopRows() {
    static const std::vector<std::string> rows = {
        R"(1 1\|192\.0\.2\.2\|r1\.tracemap\.test\|\d{1,3} ms)",
        R"(2 2\|192\.0\.2\.6\|r2\.tracemap\.test\|\d{1,3} ms)",
        R"(3 3\|0\.0\.0\.0\|\|5\d{3} ms)",
        R"(4 4\|198\.51\.100\.6\|\|\d{1,3} ms)",
        R"(5 5\|203\.0\.113\.2\|ziel\.tracemap\.test\|\d{1,3} ms)",
    };
    return rows;
}

// The same for a search for ziel6.tracemap.test, the route over IPv6.
inline const std::vector<std::string>& WindowHopRows6() {
    static const std::vector<std::string> rows = {
        R"(1 1\|2001:db8:0:1::2\|r1\.tracemap\.test\|\d{1,3} ms)",
        R"(2 2\|2001:db8:0:2::2\|r2\.tracemap\.test\|\d{1,3} ms)",
        R"(3 3\|::\|\|5\d{3} ms)",
        R"(4 4\|2001:db8:0:4::2\|\|\d{1,3} ms)",
        R"(5 5\|2001:db8:0:5::2\|ziel6\.tracemap\.test\|\d{1,3} ms)",
    };
    return rows;
}

} // namespace netns
