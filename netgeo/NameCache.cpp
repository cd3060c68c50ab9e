#include "netgeo/NameCache.h"

#include <algorithm>

namespace netgeo {

NameCache::NameCache(std::size_t maxEntries, std::chrono::seconds nameAge,
                     std::chrono::seconds failureAge)
    : maxEntries_(std::max<std::size_t>(maxEntries, 1)), nameAge_(nameAge),
      failureAge_(failureAge) {}

const NameAnswer* NameCache::find(const std::string& address, TimePoint now) {
    const auto found = index_.find(address);
    if (found == index_.end())
        return nullptr;
    if (now >= found->second->expires) {
        entries_.erase(found->second);
        index_.erase(found);
        return nullptr;
    }
    return &found->second->answer;
}

void NameCache::store(const std::string& address, NameAnswer answer, TimePoint now) {
    if (const auto found = index_.find(address); found != index_.end()) {
        entries_.erase(found->second);
        index_.erase(found);
    }
    while (index_.size() >= maxEntries_) {
        index_.erase(entries_.front().address);
        entries_.pop_front();
    }
    const TimePoint expires = now + (answer.named ? nameAge_ : failureAge_);
    entries_.push_back({address, std::move(answer), expires});
    index_.emplace(address, std::prev(entries_.end()));
}

} // namespace netgeo
