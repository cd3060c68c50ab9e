#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <map>
#include <mutex>

namespace netgeo {

// The open connections of a server: at most `total` in all and at most `perClient` from one
// client (see clientKey), so that one client cannot hold every slot. A connection from a
// proxy takes a slot before its client is known (takeUnclaimed), and its client's share
// once it is (claim). Safe from several threads.
class ConnectionSlots {
public:
    ConnectionSlots(std::size_t total, std::size_t perClient)
        : total_(total), perClient_(perClient) {}

    // Takes a slot for a connection from client; false when none is free for it.
    bool take(const boost::asio::ip::address& client);
    void give(const boost::asio::ip::address& client);
    // Takes a slot that counts against the total only; false when none is free.
    bool takeUnclaimed();
    // Counts an unclaimed slot as client's; false (the slot stays unclaimed) when client
    // has no room. A claimed slot is given back with give(client).
    bool claim(const boost::asio::ip::address& client);
    void giveUnclaimed();
    // The connections open now.
    std::size_t open() const;

private:
    const std::size_t total_;
    const std::size_t perClient_;
    mutable std::mutex mutex_;
    std::size_t open_ = 0;
    std::map<boost::asio::ip::address, std::size_t> byClient_;
};

} // namespace netgeo
