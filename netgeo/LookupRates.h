#pragma once

#include "netgeo/TokenBucket.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <map>

namespace netgeo {

// How many look-ups that miss the cache may go to the resolver: so many a minute of all
// clients together, and so many of each client address; each rate may be used up at once
// (a token bucket that holds a minute's worth and fills evenly). Not locked: its owner
// locks.
class LookupRates {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Client = boost::asio::ip::address;

    LookupRates(std::size_t perMinute, std::size_t perMinutePerClient, TimePoint now);

    // Whether client may start a look-up at now; if so, it counts against both rates.
    bool take(const Client& client, TimePoint now);
    // The clients whose rate is kept: those whose bucket is not full again.
    std::size_t clients() const { return clients_.size(); }

private:
    // Forgets the clients whose bucket is full again (a new one starts full), once a minute.
    void sweep(TimePoint now);

    const double perClient_;
    TokenBucket all_;
    std::map<Client, TokenBucket> clients_;
    TimePoint lastSweep_;
};

} // namespace netgeo
