// A test fixture that puts the test's process (its main thread, and the processes it starts
// from then on) into a new network namespace with its loopback up, and back at the end.
// Needs root; skipped otherwise.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the program (no shell) and waits for it; its exit status, or -1.
inline int RunProgram(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OwnNetworkNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root for a network namespace and raw sockets";
        original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(original_, 0);
        ASSERT_EQ(unshare(CLONE_NEWNET), 0);
        ASSERT_EQ(RunProgram({"ip", "link", "set", "lo", "up"}), 0);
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
