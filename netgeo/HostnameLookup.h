#pragma once

#include "netgeo/Location.h"
#include "netgeo/NameCache.h"
#include "netgeo/NameResolver.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace netgeo {

struct HostnameLimits {
    unsigned threads = 4;                  // look-ups at once
    std::size_t maxQueued = 64;            // look-ups waiting for a thread; more are not started
    std::size_t maxWaiters = 256;          // requests waiting for one address; more are not held
    std::chrono::milliseconds wait{2'000}; // a request waits this long for a name at most
    std::size_t cacheEntries = 16'384;
    std::chrono::seconds nameAge{3'600};
    std::chrono::seconds failureAge{600};
};

// The place that a host name gives, if any (placeByHostname unless a test has its own).
using PlaceOfHostname = std::function<std::optional<Location>(std::string_view)>;

// The places of addresses by their reverse names, found on a small pool of threads of its
// own, so that whoever asks never blocks. An address is looked up once: requests for it
// while its look-up runs wait for that one, answers (names and failures alike) are cached.
// A look-up that takes longer than the wait still ends in the cache, but the requests
// waiting for it have been answered without it, and later ones are not held.
class HostnameLookup {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Callback = std::function<void(const std::optional<Location>& place)>;

    struct Found {
        enum class State {
            Known,   // place holds the cached answer (nothing: the name gives no place)
            Waiting, // whenKnown will be called with the answer, unless the look-up ends
                     // after deadline
            Unknown, // no answer to wait for: the pool is full, the look-up overdue, stopped
        };
        State state = State::Unknown;
        std::optional<Location> place;
        std::chrono::steady_clock::time_point deadline;
    };

    // clock: steady_clock::now unless given.
    HostnameLookup(std::shared_ptr<NameResolver> resolver, PlaceOfHostname place,
                   const HostnameLimits& limits = {}, Clock clock = {});
    ~HostnameLookup();
    HostnameLookup(const HostnameLookup&) = delete;
    HostnameLookup& operator=(const HostnameLookup&) = delete;

    // What is known of the place of address (as the locator writes it). When Waiting,
    // whenKnown is called once, on a look-up thread with a lock held: it must only hand the
    // answer on (post it to an executor, say), and never call back into this object.
    Found find(const std::string& address, Callback whenKnown);

    // No look-up starts and no callback is called after this returns. Look-ups that still
    // run end on their own threads, which nobody waits for.
    void stop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace netgeo
