#include "netgeo/LookupSchedule.h"

#include <algorithm>

namespace netgeo {

namespace {

// A queued look-up starts only while it has this part of its wait left: later it could
// hardly answer its requests in time, and would only ask the resolver in vain.
constexpr int startingPart = 4;

HostnameLimits usable(HostnameLimits limits) {
    limits.threads = std::max(limits.threads, 1u);
    limits.threadsPerClient = std::clamp(limits.threadsPerClient, 1u, limits.threads);
    return limits;
}

} // namespace

LookupSchedule::LookupSchedule(const HostnameLimits& limits) : limits_(usable(limits)) {}

bool LookupSchedule::contains(const std::string& address) const {
    return lookups_.contains(address);
}

std::optional<LookupSchedule::TimePoint> LookupSchedule::join(const std::string& address,
                                                              TimePoint now, Callback waiter) {
    const auto found = lookups_.find(address);
    if (found == lookups_.end())
        return std::nullopt;
    Lookup& lookup = found->second;
    if (lookup.state == State::Overdue || now >= lookup.deadline ||
        lookup.waiters.size() >= limits_.maxWaiters)
        return std::nullopt;
    lookup.waiters.push_back(std::move(waiter));
    return lookup.deadline;
}

bool LookupSchedule::startsAtOnce(const Client& client) const {
    if (running_ >= limits_.threads || overdue_ >= limits_.maxOverdue)
        return false;
    const auto share = shares_.find(client);
    return share == shares_.end() || share->second.running < limits_.threadsPerClient;
}

bool LookupSchedule::hasRoom(const Client& client) const {
    if (const auto share = shares_.find(client);
        share != shares_.end() && share->second.underWay >= limits_.maxPerClient)
        return false;
    // A full queue turns away only what would have to wait in it.
    return queue_.size() < limits_.maxQueued || startsAtOnce(client);
}

void LookupSchedule::add(const std::string& address, const Client& client, TimePoint deadline,
                         Callback waiter) {
    Lookup& lookup = lookups_[address];
    lookup.client = client;
    lookup.deadline = deadline;
    lookup.waiters.push_back(std::move(waiter));
    ++shares_[client].underWay;
    queue_.push_back(address);
}

std::vector<std::string> LookupSchedule::advance(TimePoint now) {
    // A queued look-up too near its deadline to answer in time is dropped unstarted; past
    // it, no request waits for it at all.
    std::vector<std::string> expired;
    for (const std::string& address : queue_)
        if (lookups_.at(address).deadline - now <= limits_.wait / startingPart)
            expired.push_back(address);
    for (const std::string& address : expired)
        forget(lookups_.find(address));
    for (auto& [address, lookup] : lookups_) {
        if (lookup.state != State::Running || lookup.deadline > now)
            continue;
        // Every waiter has had its answer without the name by now.
        lookup.state = State::Overdue;
        lookup.waiters.clear();
        Share& share = shares_[lookup.client];
        --share.running;
        ++share.overdue;
        --running_;
        ++overdue_;
    }
    std::vector<std::string> start;
    while (running_ < limits_.threads && overdue_ < limits_.maxOverdue) {
        const auto it = next();
        if (it == queue_.end())
            break;
        Lookup& lookup = lookups_.at(*it);
        lookup.state = State::Running;
        ++shares_[lookup.client].running;
        ++running_;
        start.push_back(std::move(*it));
        queue_.erase(it);
    }
    return start;
}

std::deque<std::string>::iterator LookupSchedule::next() {
    auto chosen = queue_.end();
    std::size_t fewest = 0;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        const Share& share = shares_.at(lookups_.at(*it).client);
        if (share.running >= limits_.threadsPerClient)
            continue;
        if (chosen == queue_.end() || share.overdue < fewest) {
            chosen = it;
            fewest = share.overdue;
        }
    }
    return chosen;
}

std::vector<LookupSchedule::Callback> LookupSchedule::end(const std::string& address) {
    const auto found = lookups_.find(address);
    if (found == lookups_.end())
        return {};
    std::vector<Callback> waiters = std::move(found->second.waiters);
    forget(found);
    return waiters;
}

std::vector<LookupSchedule::Callback> LookupSchedule::settle(const std::string& address) {
    const auto found = lookups_.find(address);
    if (found == lookups_.end())
        return {};
    std::vector<Callback> waiters = std::move(found->second.waiters);
    found->second.waiters.clear();
    if (found->second.state == State::Queued)
        forget(found);
    return waiters;
}

void LookupSchedule::forget(Lookups::iterator found) {
    const Lookup& lookup = found->second;
    switch (lookup.state) {
    case State::Queued:
        queue_.erase(std::find(queue_.begin(), queue_.end(), found->first));
        break;
    case State::Running:
        --running_;
        --shares_[lookup.client].running;
        break;
    case State::Overdue:
        --overdue_;
        --shares_[lookup.client].overdue;
        break;
    }
    const auto share = shares_.find(lookup.client);
    if (--share->second.underWay == 0)
        shares_.erase(share);
    lookups_.erase(found);
}

std::optional<LookupSchedule::TimePoint> LookupSchedule::nextDeadline() const {
    std::optional<TimePoint> next;
    for (const auto& [address, lookup] : lookups_)
        if (lookup.state != State::Overdue && (!next || lookup.deadline < *next))
            next = lookup.deadline;
    return next;
}

void LookupSchedule::clear() {
    lookups_.clear();
    queue_.clear();
    shares_.clear();
    running_ = 0;
    overdue_ = 0;
}

} // namespace netgeo
