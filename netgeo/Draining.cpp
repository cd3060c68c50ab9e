#include "netgeo/Draining.h"

#include <vector>

namespace netgeo {

Draining::Id Draining::add(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    const Id id = next_++;
    if (!active_.load(std::memory_order_relaxed))
        wakes_.emplace(id, std::move(wake));
    return id;
}

void Draining::remove(Id id) {
    const std::lock_guard lock(mutex_);
    wakes_.erase(id);
}

void Draining::start() {
    std::vector<std::function<void()>> wakes;
    {
        const std::lock_guard lock(mutex_);
        if (active_.exchange(true, std::memory_order_acq_rel))
            return;
        wakes.reserve(wakes_.size());
        for (auto& [id, wake] : wakes_)
            wakes.push_back(std::move(wake));
        wakes_.clear();
    }
    // Outside the lock: a callback may end its connection, which removes it.
    for (const auto& wake : wakes)
        wake();
}

} // namespace netgeo
