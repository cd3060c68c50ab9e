// Who gets a look-up and when: the threads' shares of the clients, deadlines that pass, and
// the rates of look-ups, on a time that the tests set.
#include "netgeo/LookupSchedule.h"
#include "netgeo/LookupRates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace netgeo {
namespace {

using namespace std::chrono_literals;
using Addresses = std::vector<std::string>;
using TimePoint = LookupSchedule::TimePoint;

const LookupSchedule::Client a = boost::asio::ip::make_address("192.0.2.1");
const LookupSchedule::Client b = boost::asio::ip::make_address("192.0.2.2");
const LookupSchedule::Client c = boost::asio::ip::make_address("2001:db8::3");
const LookupSchedule::Client d = boost::asio::ip::make_address("192.0.2.4");
const TimePoint start{};

// Asks for a look-up as the service does: queued when there is room, then what starts.
std::optional<Addresses> ask(LookupSchedule& schedule, const std::string& address,
                             const LookupSchedule::Client& client, TimePoint deadline,
                             TimePoint now = start) {
    if (!schedule.hasRoom(client))
        return std::nullopt;
    schedule.add(address, client, deadline, [](const std::optional<Location>&) {});
    return schedule.advance(now);
}

TEST(LookupSchedule, EachClientGetsItsShareOfTheThreadsAndTheQueueTurnsAwayNoOther) {
    HostnameLimits limits;
    limits.threads = 4;
    limits.threadsPerClient = 2;
    limits.maxPerClient = 4;
    limits.maxQueued = 2;
    LookupSchedule schedule(limits);
    const TimePoint deadline = start + 2s;

    EXPECT_EQ(ask(schedule, "a1", a, deadline), Addresses{"a1"});
    EXPECT_EQ(ask(schedule, "a2", a, deadline), Addresses{"a2"});
    // Client a has its share running: its further look-ups wait, up to its four.
    EXPECT_EQ(ask(schedule, "a3", a, deadline), Addresses{});
    EXPECT_EQ(ask(schedule, "a4", a, deadline), Addresses{});
    EXPECT_EQ(ask(schedule, "a5", a, deadline), std::nullopt);
    // The queue is full, but others start at once on the threads left.
    EXPECT_EQ(ask(schedule, "b1", b, deadline), Addresses{"b1"});
    EXPECT_EQ(ask(schedule, "c1", c, deadline), Addresses{"c1"});
    EXPECT_EQ(ask(schedule, "d1", d, deadline), std::nullopt); // full queue, no thread
    EXPECT_EQ(schedule.running(), 4u);
    EXPECT_EQ(schedule.queued(), 2u);

    // A thread that comes free goes to the oldest look-up whose client is below its share.
    schedule.end("a1");
    EXPECT_EQ(schedule.advance(start), Addresses{"a3"});
    schedule.end("b1");
    EXPECT_EQ(schedule.advance(start), Addresses{}); // a4: a has a2 and a3 running
    EXPECT_EQ(ask(schedule, "d1", d, deadline), Addresses{"d1"});
}

TEST(LookupSchedule, APassedDeadlineFreesTheThreadButNotTheClientsShare) {
    HostnameLimits limits;
    limits.threads = 1;
    limits.maxPerClient = 2;
    limits.maxOverdue = 2;
    LookupSchedule schedule(limits);
    const auto waiter = [](const std::optional<Location>&) {};

    EXPECT_EQ(ask(schedule, "x", a, start + 2s), Addresses{"x"});
    EXPECT_EQ(ask(schedule, "y", b, start + 3s), Addresses{});
    EXPECT_EQ(ask(schedule, "z", c, start + 2s), Addresses{});
    EXPECT_EQ(ask(schedule, "w", d, start + 2400ms), Addresses{});
    EXPECT_EQ(schedule.join("x", start + 1s, waiter), start + 2s);
    EXPECT_EQ(schedule.nextDeadline(), start + 2s);

    // At x's deadline nobody waits for x or z any more: z is dropped unstarted, and so is w,
    // with less than a quarter of its 2 s left; x, which cannot be stopped, runs on without
    // its thread, which y gets.
    EXPECT_EQ(schedule.advance(start + 2s), Addresses{"y"});
    EXPECT_FALSE(schedule.contains("z"));
    EXPECT_FALSE(schedule.contains("w"));
    EXPECT_TRUE(schedule.contains("x"));
    EXPECT_EQ(schedule.join("x", start + 2s, waiter), std::nullopt);
    EXPECT_EQ(schedule.overdue(), 1u);
    EXPECT_EQ(schedule.nextDeadline(), start + 3s);
    // x still counts for its client, as a look-up under way.
    EXPECT_EQ(ask(schedule, "a2", a, start + 6s, start + 2s), Addresses{});
    EXPECT_FALSE(schedule.hasRoom(a));

    // With as many overdue as allowed, nothing starts, though the thread is free.
    EXPECT_EQ(schedule.advance(start + 3s), Addresses{});
    EXPECT_EQ(schedule.overdue(), 2u);
    EXPECT_TRUE(schedule.end("x").empty()) << "an overdue look-up's waiters have been answered";
    EXPECT_EQ(schedule.advance(start + 3s), Addresses{"a2"});

    // An answer from elsewhere is for the waiters: a queued look-up is dropped, a running
    // one stays until its thread returns.
    EXPECT_EQ(ask(schedule, "q", b, start + 6s, start + 3s), Addresses{});
    ASSERT_TRUE(schedule.join("a2", start + 3s, waiter));
    ASSERT_TRUE(schedule.join("q", start + 3s, waiter));
    EXPECT_EQ(schedule.settle("a2").size(), 2u);
    EXPECT_EQ(schedule.settle("q").size(), 2u);
    EXPECT_FALSE(schedule.contains("q"));
    EXPECT_TRUE(schedule.contains("a2"));
    EXPECT_TRUE(schedule.end("a2").empty());
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt); // y alone is left, overdue
}

TEST(LookupSchedule, TheLookUpsOfAClientWhoseNamesDoNotComeWaitBehindTheOthers) {
    HostnameLimits limits;
    limits.threads = 2;
    LookupSchedule schedule(limits);
    EXPECT_EQ(ask(schedule, "x1", a, start + 2s), Addresses{"x1"});
    EXPECT_EQ(ask(schedule, "y1", b, start + 5s), Addresses{"y1"});
    EXPECT_EQ(ask(schedule, "x2", a, start + 6s), Addresses{});
    EXPECT_EQ(ask(schedule, "z1", c, start + 6s), Addresses{});
    // x1 is overdue: the thread goes to c's look-up, though a's waited longer.
    EXPECT_EQ(schedule.advance(start + 2s), Addresses{"z1"});
    schedule.end("x1");
    EXPECT_EQ(schedule.advance(start + 2s), Addresses{});
    schedule.end("y1");
    EXPECT_EQ(schedule.advance(start + 2s), Addresses{"x2"});
}

TEST(LookupRates, EachClientAndAllTogetherHaveAMinutesWorth) {
    LookupRates rates(10, 4, start);
    const auto takes = [&rates](const LookupSchedule::Client& client, int count, TimePoint now) {
        int taken = 0;
        for (int i = 0; i < count; ++i)
            taken += rates.take(client, now) ? 1 : 0;
        return taken;
    };
    EXPECT_EQ(takes(a, 6, start), 4);
    EXPECT_EQ(takes(b, 6, start), 4);
    // The refusals of a and b cost the others nothing; what is left of all goes to c.
    EXPECT_EQ(takes(c, 6, start), 2);
    EXPECT_EQ(takes(d, 1, start), 0);
    // Half a minute brings back half of each.
    EXPECT_EQ(takes(a, 3, start + 30s), 2);
    EXPECT_EQ(takes(d, 4, start + 30s), 3);
    EXPECT_EQ(takes(d, 1, start + 30s), 0);
    // Clients whose rate is whole again are forgotten.
    EXPECT_EQ(rates.clients(), 4u);
    EXPECT_EQ(takes(b, 1, start + 3min), 1);
    EXPECT_EQ(rates.clients(), 1u);
}

} // namespace
} // namespace netgeo
