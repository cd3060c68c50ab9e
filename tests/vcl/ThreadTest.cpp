#include "vcl/Thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts loop passes until termination is requested (bounded to a few seconds).
class CountingThread : public TThread {
public:
    explicit CountingThread(bool suspended) : TThread(suspended) {}
    ~CountingThread() override { TerminateAndWait(); }

    std::atomic<int> passes{0};
    std::atomic<bool> started{false};
    std::atomic<int> nice{0};

protected:
    void Execute() override {
        errno = 0;
        nice = getpriority(PRIO_PROCESS, 0);
        started = true;
        for (int i = 0; i < 500 && !Terminated(); ++i) {
            ++passes;
            std::this_thread::sleep_for(10ms);
        }
    }
};

bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) { // 30 s: ample for a loaded machine
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    CountingThread thread(true);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(thread.started);
    EXPECT_TRUE(thread.Suspended());
    thread.Resume();
    EXPECT_TRUE(WaitUntil([&] { return thread.started.load(); }));
    EXPECT_FALSE(thread.Suspended());
}

TEST(Thread, NewThreadStartsAThreadCreatedRunning) {
    std::unique_ptr<CountingThread> thread(NewThread<CountingThread>(false));
    EXPECT_TRUE(WaitUntil([&] { return thread->started.load(); }));
}

TEST(Thread, TerminateEndsTheLoopAndDeletionWaitsForExecute) {
    auto* thread = new CountingThread(true);
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread->passes > 2; }));
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    const int passes = thread->passes;
    EXPECT_LT(passes, 500);
    delete thread;
}

TEST(Thread, LowerPriorityRaisesTheThreadsNiceValue) {
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    CountingThread thread(true);
    thread.SetPriority(tpLower);
    EXPECT_EQ(thread.Priority(), tpLower);
    thread.Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread.started.load(); }));
    EXPECT_EQ(thread.nice, std::min(base + 1, 19));
}

// Runs until the test lets it go and tells when its object is gone.
class HeldThread : public TThread {
public:
    HeldThread(std::atomic<bool>& release, std::atomic<bool>& deleted)
        : TThread(true), release_(release), deleted_(deleted) {}
    ~HeldThread() override {
        TerminateAndWait();
        deleted_ = true;
    }

protected:
    void Execute() override { release_.wait(false); }

private:
    std::atomic<bool>& release_;
    std::atomic<bool>& deleted_;
};

TEST(Thread, FreeWhenFinishedReturnsAtOnceAndTheThreadDeletesItsObjectAtItsEnd) {
    std::atomic<bool> release{false};
    std::atomic<bool> deleted{false};
    auto* thread = new HeldThread(release, deleted);
    thread->Resume();
    thread->FreeWhenFinished(); // Execute still runs: nothing waits for it
    EXPECT_FALSE(deleted);
    release = true;
    release.notify_all();
    EXPECT_TRUE(WaitUntil([&] { return deleted.load(); }));
}

TEST(Thread, FreeWhenFinishedDeletesAFinishedOrUnstartedThreadAtOnce) {
    std::atomic<bool> release{true};
    for (const bool start : {true, false}) {
        std::atomic<bool> deleted{false};
        auto* thread = new HeldThread(release, deleted);
        if (start) {
            thread->Resume();
            ASSERT_TRUE(WaitUntil([&] { return thread->Finished(); }));
        }
        thread->FreeWhenFinished();
        EXPECT_TRUE(deleted) << (start ? "finished" : "never started");
    }
}

} // namespace
