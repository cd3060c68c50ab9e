#include "netgeo/LookupRates.h"

#include <iterator>

namespace netgeo {

namespace {

constexpr std::chrono::minutes bucketTime{1};

double perSecond(double perMinute) {
    return perMinute / std::chrono::duration<double>(bucketTime).count();
}

} // namespace

LookupRates::LookupRates(std::size_t perMinute, std::size_t perMinutePerClient, TimePoint now)
    : perClient_(static_cast<double>(perMinutePerClient)),
      all_(static_cast<double>(perMinute), perSecond(static_cast<double>(perMinute)), now),
      lastSweep_(now) {}

bool LookupRates::take(const Client& client, TimePoint now) {
    sweep(now);
    // A client's bucket is made only once the common one has room: no more are kept than
    // look-ups were let through.
    if (!all_.ready(now))
        return false;
    auto found = clients_.find(client);
    if (found == clients_.end())
        found = clients_.emplace(client, TokenBucket(perClient_, perSecond(perClient_), now)).first;
    if (!found->second.ready(now))
        return false;
    all_.take();
    found->second.take();
    return true;
}

void LookupRates::sweep(TimePoint now) {
    if (now - lastSweep_ < bucketTime)
        return;
    lastSweep_ = now;
    for (auto it = clients_.begin(); it != clients_.end();)
        it = it->second.full(now) ? clients_.erase(it) : std::next(it);
}

} // namespace netgeo
