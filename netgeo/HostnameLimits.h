#pragma once

#include <chrono>
#include <cstddef>

namespace netgeo {

// The bounds of the reverse-name look-ups: how many run and wait at once, whose they are,
// how often they may go to the resolver, how long a request waits and what is kept.
struct HostnameLimits {
    unsigned threads = 4;          // look-ups running in their time at once
    unsigned threadsPerClient = 2; // of those, for the requests of one client address
    std::size_t maxQueued = 64;    // look-ups waiting for a thread; more are not started
    std::size_t maxPerClient = 16; // one client's look-ups queued or running, overdue or not
    // Look-ups still running past their time: the resolver's call cannot be stopped, so
    // its thread runs on without holding a place among the threads; while this many run
    // so, no look-up starts.
    std::size_t maxOverdue = 64;
    std::size_t maxWaiters = 256;          // requests waiting for one address; more are not held
    std::chrono::milliseconds wait{2'000}; // a request waits this long for a name at most
    // Look-ups that miss the cache, a minute: of all clients together, and of one client
    // address. Either may be used up at once (a token bucket that holds a minute's worth).
    std::size_t lookupsPerMinute = 600;
    std::size_t lookupsPerMinutePerClient = 120;
    std::size_t cacheEntries = 16'384;
    std::chrono::seconds nameAge{3'600};
    std::chrono::seconds failureAge{600};
};

} // namespace netgeo
