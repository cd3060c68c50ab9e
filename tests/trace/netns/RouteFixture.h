// A fixture that builds the namespace route for each test; the test is skipped where
// namespaces cannot be built.
#pragma once

#include "Netns.h"

#include <gtest/gtest.h>

#include <memory>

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

} // namespace netns
