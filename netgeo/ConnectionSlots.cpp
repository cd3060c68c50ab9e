#include "netgeo/ConnectionSlots.h"

namespace netgeo {

bool ConnectionSlots::take(const boost::asio::ip::address& client) {
    const std::lock_guard lock(mutex_);
    if (open_ >= total_)
        return false;
    std::size_t& fromClient = byClient_[client];
    if (fromClient >= perClient_)
        return false;
    ++fromClient;
    ++open_;
    return true;
}

void ConnectionSlots::give(const boost::asio::ip::address& client) {
    const std::lock_guard lock(mutex_);
    const auto found = byClient_.find(client);
    if (found == byClient_.end())
        return;
    --open_;
    if (--found->second == 0)
        byClient_.erase(found);
}

bool ConnectionSlots::takeUnclaimed() {
    const std::lock_guard lock(mutex_);
    if (open_ >= total_)
        return false;
    ++open_;
    return true;
}

bool ConnectionSlots::claim(const boost::asio::ip::address& client) {
    const std::lock_guard lock(mutex_);
    std::size_t& fromClient = byClient_[client];
    if (fromClient >= perClient_)
        return false;
    ++fromClient;
    return true;
}

void ConnectionSlots::giveUnclaimed() {
    const std::lock_guard lock(mutex_);
    if (open_ > 0)
        --open_;
}

std::size_t ConnectionSlots::open() const {
    const std::lock_guard lock(mutex_);
    return open_;
}

} // namespace netgeo
