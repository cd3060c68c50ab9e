// A resolver whose answers the test sets, which counts its calls and holds back the answers
// for the addresses it is told to until they are released: a look-up that never answers.
#pragma once

#include "TestClient.h"

#include "netgeo/NameResolver.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace netgeo::test {

class ScriptedResolver : public NameResolver {
public:
    using Answer = std::function<std::optional<std::string>(const std::string&)>;
    explicit ScriptedResolver(Answer answer) : answer_(std::move(answer)) {}
    ~ScriptedResolver() override { release(); }

    std::optional<std::string> reverseName(const std::string& address) override {
        std::unique_lock lock(mutex_);
        ++calls_[address];
        ++total_;
        ++inside_;
        changed_.notify_all();
        // Bounded, so that a thread it holds ends even if a test fails before releasing it.
        changed_.wait_for(lock, 4 * hangBound,
                          [&] { return released_ || !held_.contains(address); });
        lock.unlock();
        std::optional<std::string> name = answer_(address);
        lock.lock();
        --inside_;
        changed_.notify_all();
        return name;
    }

    void hold(const std::string& address) {
        const std::lock_guard lock(mutex_);
        held_.insert(address);
    }
    // Lets the look-ups of address answer.
    void release(const std::string& address) {
        const std::lock_guard lock(mutex_);
        held_.erase(address);
        changed_.notify_all();
    }
    // Lets every look-up answer, now and from now on.
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int calls(const std::string& address) {
        const std::lock_guard lock(mutex_);
        return calls_[address];
    }
    int total() {
        const std::lock_guard lock(mutex_);
        return total_;
    }
    // True once address has been asked for (count times), within the hang bound.
    bool asked(const std::string& address, int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hangBound, [&] { return calls_[address] >= count; });
    }
    // Releases every look-up and waits until none is inside this resolver any more, so
    // that no call outlives the test that held it. True when that happened within the
    // bound that holds a call.
    bool releaseAndWait() {
        release();
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 4 * hangBound, [&] { return inside_ == 0; });
    }
    // True once count calls have been made in all, within the hang bound.
    bool askedInAll(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hangBound, [&] { return total_ >= count; });
    }

private:
    Answer answer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> calls_;
    int total_ = 0;
    int inside_ = 0; // calls that have not returned yet
    std::set<std::string> held_;
    bool released_ = false;
};

// True once owner is the only owner of what it points to, within the hang bound: the
// threads that shared it have let go of it (a look-up thread lets go of the resolver last).
template <typename T>
bool soleOwner(const std::shared_ptr<T>& owner) {
    const auto until = std::chrono::steady_clock::now() + hangBound;
    while (owner.use_count() > 1) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace netgeo::test
