// A test fixture that puts the test's process (its main thread, and the processes it starts
// from then on) into a new network namespace with its loopback up, and back at the end.
// Needs root; skipped otherwise.
#pragma once

#include "ChildProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

class OwnNetworkNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a network namespace and raw sockets";
        original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(original_, 0);
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        ASSERT_EQ(ChildProcess({"ip", "link", "set", "lo", "up"}).End(std::chrono::seconds(60)), 0);
    }

    void TearDown() override {
        if (original_ >= 0) {
            EXPECT_EQ(setns(original_, CLONE_NEWNET), 0);
            close(original_);
        }
    }

private:
    int original_ = -1;
};
