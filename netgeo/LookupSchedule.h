#pragma once

#include "netgeo/HostnameLimits.h"
#include "netgeo/Location.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace netgeo {

// The reverse-name look-ups asked for and not yet ended, and the order in which they get a
// thread. At most `threads` run in their time at once, at most `threadsPerClient` of them
// for the requests of one client; a client has at most `maxPerClient` look-ups under way,
// and at most `maxQueued` wait in all.
// Once its deadline has passed, no request waits for a look-up any more, and it gives up
// its place: a queued one is dropped unstarted (already when less than a quarter of its
// wait is left); a running one runs on as overdue (its resolver call cannot be stopped),
// no longer among the threads but still its client's, and while `maxOverdue` run so, none
// starts.
// A thread that comes free goes to the oldest queued look-up of the clients with the
// fewest overdue look-ups, passing over clients whose share is running: the look-ups of a
// client whose names do not come wait behind those of the others.
// Not locked: its owner locks.
class LookupSchedule {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Client = boost::asio::ip::address;
    using Callback = std::function<void(const std::optional<Location>& place)>;

    explicit LookupSchedule(const HostnameLimits& limits);

    // Whether the look-up of address is under way: queued, running, or overdue.
    bool contains(const std::string& address) const;
    // Adds a waiter to the look-up of address that is under way: its deadline; nothing when
    // no request may wait for it (overdue, past its deadline at now, too many waiting).
    std::optional<TimePoint> join(const std::string& address, TimePoint now, Callback waiter);
    // Whether client may ask for another look-up.
    bool hasRoom(const Client& client) const;
    // Queues the look-up of address (not under way) for client until deadline.
    void add(const std::string& address, const Client& client, TimePoint deadline, Callback waiter);
    // What the time now changes: queued look-ups (nearly) past their deadline are dropped,
    // running ones past it turn overdue. Returns the look-ups to start now; they count as running
    // from here.
    std::vector<std::string> advance(TimePoint now);
    // The look-up of address has ended (its thread has returned, or could not start): its
    // waiters, to be answered.
    std::vector<Callback> end(const std::string& address);
    // The answer for address has come from elsewhere: the waiters of its look-up. A queued
    // look-up is dropped; a running one ends when its thread returns.
    std::vector<Callback> settle(const std::string& address);
    // The earliest deadline of the queued and running look-ups, when there are any.
    std::optional<TimePoint> nextDeadline() const;
    void clear();

    std::size_t queued() const { return queue_.size(); }
    unsigned running() const { return running_; }
    std::size_t overdue() const { return overdue_; }

private:
    enum class State { Queued, Running, Overdue };
    struct Lookup {
        Client client;
        TimePoint deadline;
        State state = State::Queued;
        std::vector<Callback> waiters;
    };
    // One client's look-ups: running in their time, overdue, and under way in all.
    struct Share {
        unsigned running = 0;
        std::size_t overdue = 0;
        std::size_t underWay = 0;
    };
    using Lookups = std::unordered_map<std::string, Lookup>;

    bool startsAtOnce(const Client& client) const;
    // The queued look-up that a free thread goes to; the queue's end when none may start.
    std::deque<std::string>::iterator next();
    // Forgets the look-up and what it held; a queued one leaves the queue.
    void forget(Lookups::iterator lookup);

    const HostnameLimits limits_;
    Lookups lookups_;
    std::deque<std::string> queue_; // the queued addresses, oldest first
    std::map<Client, Share> shares_;
    unsigned running_ = 0;
    std::size_t overdue_ = 0;
};

} // namespace netgeo
