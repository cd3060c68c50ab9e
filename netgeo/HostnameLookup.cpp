#include "netgeo/HostnameLookup.h"

#include "netgeo/Text.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace netgeo {

struct HostnameLookup::Shared {
    Shared(std::shared_ptr<NameResolver> resolver_, PlaceOfHostname place_,
           const HostnameLimits& limits_, Clock clock_)
        : resolver(std::move(resolver_)), place(std::move(place_)), limits(limits_),
          clock(std::move(clock_)), cache(limits.cacheEntries, limits.nameAge, limits.failureAge) {}

    // A look-up asked for and not yet ended, and the requests waiting for it.
    struct Pending {
        std::chrono::steady_clock::time_point deadline;
        std::vector<Callback> waiters;
    };

    NameAnswer resolve(const std::string& address) const {
        NameAnswer answer;
        try {
            const std::optional<std::string> name = resolver->reverseName(address);
            const std::optional<std::string> checked = name ? checkedHostname(*name) : std::nullopt;
            if (!checked)
                return answer;
            answer.named = true;
            answer.place = place(*checked);
        } catch (const std::exception&) {
            // A resolver or a rule that fails gives no place; the database answers.
            answer.place.reset();
        }
        if (answer.place) {
            // The place's names go into reply lines: printable ASCII and no colon only.
            answer.place->city = sanitize(answer.place->city);
            answer.place->state = sanitize(answer.place->state);
            answer.place->country = sanitize(answer.place->country);
        }
        return answer;
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            const std::string address = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            NameAnswer answer = resolve(address);
            lock.lock();
            if (stopping)
                return;
            if (const auto found = pending.find(address); found != pending.end()) {
                for (const Callback& waiter : found->second.waiters)
                    waiter(answer.place);
                pending.erase(found);
            }
            cache.store(address, std::move(answer), clock());
        }
    }

    const std::shared_ptr<NameResolver> resolver;
    const PlaceOfHostname place;
    const HostnameLimits limits;
    const Clock clock;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    NameCache cache;
    std::deque<std::string> queue;
    std::unordered_map<std::string, Pending> pending; // queued and running look-ups
};

HostnameLookup::HostnameLookup(std::shared_ptr<NameResolver> resolver, PlaceOfHostname place,
                               const HostnameLimits& limits, Clock clock)
    : shared_(std::make_shared<Shared>(
          std::move(resolver), std::move(place), limits,
          clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))) {
    // The threads share the state, not this object: one that is stuck in a look-up when
    // this object goes away ends later on its own.
    for (unsigned i = 0; i < std::max(limits.threads, 1u); ++i)
        std::thread([shared = shared_] { shared->work(); }).detach();
}

HostnameLookup::~HostnameLookup() {
    stop();
}

HostnameLookup::Found HostnameLookup::find(const std::string& address, Callback whenKnown) {
    using State = Found::State;
    Shared& shared = *shared_;
    const std::lock_guard lock(shared.mutex);
    if (shared.stopping)
        return {};
    const auto now = shared.clock();
    if (const NameAnswer* cached = shared.cache.find(address, now))
        return {State::Known, cached->place, {}};
    if (const auto running = shared.pending.find(address); running != shared.pending.end()) {
        Shared::Pending& pending = running->second;
        if (now >= pending.deadline || pending.waiters.size() >= shared.limits.maxWaiters)
            return {};
        pending.waiters.push_back(std::move(whenKnown));
        return {State::Waiting, std::nullopt, pending.deadline};
    }
    if (shared.queue.size() >= shared.limits.maxQueued)
        return {};
    const auto deadline = now + shared.limits.wait;
    Shared::Pending& pending = shared.pending[address];
    pending.deadline = deadline;
    pending.waiters.push_back(std::move(whenKnown));
    shared.queue.push_back(address);
    shared.wake.notify_one();
    return {State::Waiting, std::nullopt, deadline};
}

void HostnameLookup::stop() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->queue.clear();
        shared_->pending.clear();
    }
    shared_->wake.notify_all();
}

} // namespace netgeo
