#include "netgeo/HostnameLookup.h"

#include "netgeo/LookupRates.h"
#include "netgeo/LookupSchedule.h"
#include "netgeo/NameCache.h"
#include "netgeo/Text.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace netgeo {

namespace {

// The watch sleeps this long at most between looks at the clock, so that a clock other
// than the steady one (a test's) is followed too.
constexpr std::chrono::seconds longestSleep{1};

} // namespace

struct HostnameLookup::Shared : std::enable_shared_from_this<Shared> {
    Shared(std::shared_ptr<NameResolver> resolver_, PlaceOfHostname place_,
           const HostnameLimits& limits_, Clock clock_, Report report_)
        : resolver(std::move(resolver_)), place(std::move(place_)), limits(limits_),
          clock(std::move(clock_)), report(std::move(report_)),
          cache(limits.cacheEntries, limits.nameAge, limits.failureAge), schedule(limits),
          rates(limits.lookupsPerMinute, limits.lookupsPerMinutePerClient, clock()) {}

    // What a name says, whoever found it: a well-formed one and the place it gives.
    NameAnswer answerOf(const std::optional<std::string>& name) const {
        NameAnswer answer;
        const std::optional<std::string> checked = name ? checkedHostname(*name) : std::nullopt;
        if (!checked)
            return answer;
        answer.named = true;
        try {
            answer.place = place(*checked);
        } catch (const std::exception&) {
            // A rule that fails gives no place; the database answers.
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

    std::optional<std::string> reverseName(const std::string& address) const {
        try {
            return resolver->reverseName(address);
        } catch (const std::exception&) {
            // A resolver that fails gives no name; the database answers.
            return std::nullopt;
        }
    }

    // Starts, each on a thread of its own, the look-ups that are due at now. With the lock.
    void advance(std::chrono::steady_clock::time_point now) {
        for (const std::string& address : schedule.advance(now)) {
            try {
                std::thread([self = shared_from_this(), address] { self->run(address); }).detach();
            } catch (const std::system_error& error) {
                // Without a thread the look-up ends unmade: its requests get no name.
                for (const Callback& waiter : schedule.end(address))
                    waiter(std::nullopt);
                if (report)
                    report(std::string("no thread for a name look-up: ") + error.what());
            }
        }
    }

    // One look-up, on its own thread. A thread whose look-up is overdue is no longer
    // waited for: it ends with its look-up, however late, and may outlive the service and,
    // at exit, the process's static objects. So everything after the resolver call happens
    // under the lock and only while not stopped: the place rule (with whatever data it
    // reads), the clock, the callbacks and the report are the caller's and may be gone
    // once stop() has returned, which it does only when no thread is among them. A thread
    // that comes back later touches nothing but this state, which it shares in owning.
    void run(const std::string& address) {
        const std::optional<std::string> name = reverseName(address);
        const std::lock_guard lock(mutex);
        if (stopping)
            return;
        NameAnswer answer = answerOf(name);
        const auto now = clock();
        for (const Callback& waiter : schedule.end(address))
            waiter(answer.place);
        // An answer that came meanwhile from elsewhere stays.
        if (cache.find(address, now) == nullptr)
            cache.store(address, std::move(answer), now);
        advance(now);
    }

    // Wakes at each deadline of the look-ups, for what it changes: a queued look-up
    // may start once a running one is overdue.
    void watch() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            const auto next = schedule.nextDeadline();
            if (!next)
                wake.wait(lock);
            else if (const auto left = *next - clock(); left > left.zero())
                wake.wait_for(lock,
                              std::min<std::chrono::steady_clock::duration>(left, longestSleep));
            if (stopping)
                return;
            advance(clock());
        }
    }

    const std::shared_ptr<NameResolver> resolver;
    const PlaceOfHostname place;
    const HostnameLimits limits;
    const Clock clock;
    const Report report;

    std::mutex mutex;
    std::condition_variable wake; // the watch's
    bool stopping = false;
    NameCache cache;
    LookupSchedule schedule;
    LookupRates rates;
};

HostnameLookup::HostnameLookup(std::shared_ptr<NameResolver> resolver, PlaceOfHostname place,
                               const HostnameLimits& limits, Clock clock, Report report)
    : shared_(std::make_shared<Shared>(
          std::move(resolver), std::move(place), limits,
          clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }),
          std::move(report))) {
    // The threads share the state, not this object: one that is stuck in a look-up when
    // this object goes away ends later on its own.
    std::thread([shared = shared_] { shared->watch(); }).detach();
}

HostnameLookup::~HostnameLookup() {
    stop();
}

HostnameLookup::Found HostnameLookup::find(const std::string& address, const Client& client,
                                           Callback whenKnown) {
    using State = Found::State;
    Shared& shared = *shared_;
    const std::lock_guard lock(shared.mutex);
    if (shared.stopping)
        return {};
    const auto now = shared.clock();
    if (const NameAnswer* cached = shared.cache.find(address, now))
        return {State::Known, cached->place, {}};
    // Deadlines that have passed free their places before anything is decided.
    shared.advance(now);
    if (shared.schedule.contains(address)) {
        const auto deadline = shared.schedule.join(address, now, std::move(whenKnown));
        if (!deadline)
            return {};
        return {State::Waiting, std::nullopt, *deadline};
    }
    if (!shared.schedule.hasRoom(client) || !shared.rates.take(client, now))
        return {};
    const auto deadline = now + shared.limits.wait;
    shared.schedule.add(address, client, deadline, std::move(whenKnown));
    shared.advance(now);
    shared.wake.notify_one();
    return {State::Waiting, std::nullopt, deadline};
}

void HostnameLookup::remember(const std::string& address, const std::optional<std::string>& name) {
    Shared& shared = *shared_;
    NameAnswer answer = shared.answerOf(name);
    const std::lock_guard lock(shared.mutex);
    if (shared.stopping)
        return;
    for (const Callback& waiter : shared.schedule.settle(address))
        waiter(answer.place);
    shared.cache.store(address, std::move(answer), shared.clock());
}

void HostnameLookup::stop() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->schedule.clear();
    }
    shared_->wake.notify_all();
}

} // namespace netgeo
