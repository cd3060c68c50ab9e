// The class library's thread class on std::thread.
#pragma once

#include "vcl/Classes.h"

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <thread>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public TObject {
public:
    // A thread created suspended runs Execute only after Resume; one created running
    // starts in AfterConstruction (NewThread calls it once the object is complete).
    explicit TThread(bool createSuspended);
    // Requests termination and waits until Execute has returned.
    ~TThread() override;

    void AfterConstruction();
    void Resume();
    void Terminate() { terminated_.store(true); }
    void WaitFor();
    // Gives the object to its own thread, which deletes it once Execute has returned; the
    // caller never waits for that. When Execute has already returned, or the thread never
    // started, the object is deleted here and now. Either way the caller must not touch
    // it again.
    void FreeWhenFinished();

    bool Suspended() const;
    bool Finished() const { return finished_.load(); }
    TThreadPriority Priority() const;
    // Below normal lowers the thread's scheduling priority (nice value); raising it above
    // the process's needs privileges and is left as it is when refused.
    void SetPriority(TThreadPriority priority);

protected:
    virtual void Execute() = 0;
    bool Terminated() const { return terminated_.load(); }
    // A derived destructor calls this before it releases its own members, so that a
    // thread still in Execute never touches them.
    void TerminateAndWait();

private:
    void Run();
    void ApplyPriority();

    const bool createSuspended_;
    mutable std::mutex mutex_;
    std::thread thread_;
    bool started_ = false;
    bool ended_ = false; // Execute has returned
    bool freeWhenFinished_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    pid_t tid_ = 0;
    TThreadPriority priority_ = tpNormal;
};

// Creates a thread object and starts it unless it was created suspended.
template <class T, class... Args> T* NewThread(Args&&... args) {
    T* thread = new T(std::forward<Args>(args)...);
    thread->AfterConstruction();
    return thread;
}
