#include "vcl/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace {

int NiceOffset(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLowest:
        return 2;
    case tpLower:
        return 1;
    case tpNormal:
        return 0;
    case tpHigher:
        return -1;
    case tpHighest:
        return -2;
    case tpTimeCritical:
        return -20;
    }
    return 0;
}

} // namespace

TThread::TThread(bool createSuspended) : createSuspended_(createSuspended) {}

TThread::~TThread() {
    TerminateAndWait();
}

void TThread::AfterConstruction() {
    if (!createSuspended_)
        Resume();
}

void TThread::Resume() {
    std::lock_guard lock(mutex_);
    if (started_)
        return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
    {
        std::lock_guard lock(mutex_);
        tid_ = gettid();
        ApplyPriority();
    }
    Execute();
    bool freeSelf = false;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        freeSelf = freeWhenFinished_;
        // Nobody joins a thread that deletes its own object.
        if (freeSelf)
            thread_.detach();
    }
    finished_.store(true);
    if (freeSelf)
        delete this;
}

void TThread::FreeWhenFinished() {
    {
        std::lock_guard lock(mutex_);
        if (started_ && !ended_) {
            freeWhenFinished_ = true;
            return;
        }
    }
    // Execute has returned (or never runs): the destructor's wait is over at once.
    delete this;
}

void TThread::WaitFor() {
    std::thread running;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
            return;
        running = std::move(thread_);
    }
    running.join();
}

void TThread::TerminateAndWait() {
    Terminate();
    WaitFor();
}

bool TThread::Suspended() const {
    std::lock_guard lock(mutex_);
    return !started_;
}

TThreadPriority TThread::Priority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void TThread::SetPriority(TThreadPriority priority) {
    std::lock_guard lock(mutex_);
    priority_ = priority;
    if (tid_ != 0)
        ApplyPriority();
}

void TThread::ApplyPriority() {
    // Linux keeps a nice value per thread; offsets are relative to the process's.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        return;
    int nice = base + NiceOffset(priority_);
    nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice);
}
