#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace netgeo {

// Whether a server is draining (it has stopped accepting and finishes what it has received),
// and whom to tell when it starts: every open connection registers a callback. Safe from
// several threads.
class Draining {
public:
    using Id = std::uint64_t; // 0 is never given out

    bool active() const { return active_.load(std::memory_order_acquire); }

    // Registers wake, called once (on the thread that calls start()) when draining starts.
    // A connection registered after the start is not called: it sees active() instead.
    Id add(std::function<void()> wake);
    void remove(Id id);

    // Turns active() on and calls every registered callback; a second call does nothing.
    void start();

private:
    std::atomic<bool> active_{false};
    std::mutex mutex_;
    Id next_ = 1; // 0: none
    std::map<Id, std::function<void()>> wakes_;
};

} // namespace netgeo
