#pragma once

#include "netgeo/HostnameLimits.h"
#include "netgeo/Location.h"
#include "netgeo/NameResolver.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace netgeo {

// The place that a host name gives, if any (placeByHostname unless a test has its own).
using PlaceOfHostname = std::function<std::optional<Location>(std::string_view)>;

// The places of addresses by their reverse names, found on threads of their own, so that
// whoever asks never blocks. An address is looked up once: requests for it while its
// look-up is under way wait for that one, answers (names and failures alike) are cached.
// Each client address gets a fair share (see LookupSchedule, LookupRates and
// HostnameLimits): look-ups beyond it are not made, and the request gets no name at once.
// A look-up that takes longer than the wait still ends in the cache, but the requests
// waiting for it have been answered without it, later ones are not held, and its thread
// no longer counts against the threads.
class HostnameLookup {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Callback = std::function<void(const std::optional<Location>& place)>;
    using Client = boost::asio::ip::address;
    // Takes a problem of the look-ups' own (no thread to be had), one line.
    using Report = std::function<void(const std::string& problem)>;

    struct Found {
        enum class State {
            Known,   // place holds the cached answer (nothing: the name gives no place)
            Waiting, // whenKnown will be called with the answer, unless the look-up ends
                     // after deadline
            Unknown, // no answer to wait for: beyond the client's share or the rates, the
                     // look-up overdue, stopped
        };
        State state = State::Unknown;
        std::optional<Location> place;
        std::chrono::steady_clock::time_point deadline;
    };

    // clock: steady_clock::now unless given.
    HostnameLookup(std::shared_ptr<NameResolver> resolver, PlaceOfHostname place,
                   const HostnameLimits& limits = {}, Clock clock = {}, Report report = {});
    ~HostnameLookup();
    HostnameLookup(const HostnameLookup&) = delete;
    HostnameLookup& operator=(const HostnameLookup&) = delete;

    // What is known of the place of address (as the locator writes it), which client asks
    // for. When Waiting, whenKnown is called once, with a lock held, on a look-up's thread,
    // on the thread of a remember() call, or (when no thread can be had) before find
    // returns: it must only hand the answer on (post it to an executor, say), and never
    // call back into this object.
    Found find(const std::string& address, const Client& client, Callback whenKnown);

    // Takes name as the answer of a look-up of address (as the locator writes it) that has
    // just ended: checked as a resolver's answer is, cached, and given to the requests that
    // wait for address. Nothing is looked up for it while the answer is kept.
    void remember(const std::string& address, const std::optional<std::string>& name);

    // No look-up starts after this returns, and nothing the caller gave (the place rule
    // and what it reads, the clock, the callbacks, the report) is called any more: a thread
    // that is among them holds the lock that this takes. Look-ups that still block in the
    // resolver end on their own threads, which nobody waits for; they touch only the state
    // they share in owning (the resolver among it).
    void stop();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace netgeo
