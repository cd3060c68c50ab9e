// The rounds of a route report over a scripted route.
#include "ScriptedRoute.h"

#include "report/ProbeRounds.h"
#include "report/Statistics.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

report::ProbeSettings Quick(int rounds) {
    report::ProbeSettings settings;
    settings.Rounds = rounds;
    settings.Interval = 0ms;
    settings.Timeout = 400ms;
    settings.Grace = 20ms;
    return settings;
}

// client - r1 - r2 - r3 (silent) - r4 - ziel, as the namespace route.
ScriptedRoute FiveHops() {
    ScriptedRoute route;
    route.Hops[1] = Answers("192.0.2.2");
    route.Hops[2] = Answers("192.0.2.6", 2);
    route.Hops[3] = Silent();
    route.Hops[4] = Answers("198.51.100.6", 3);
    route.DestinationTtl = 5;
    route.DestinationMs = 4;
    return route;
}

TEST(ProbeRounds, ARoundsProbesAreInFlightTogetherAndASilentHopHoldsNothingUp) {
    ScriptedRoute route = FiveHops();
    report::ProbeSettings settings = Quick(3);
    settings.Timeout = 60s; // were the silent hop waited out, the test would not end
    const report::ProbedRoute probed = report::ProbeRoute(route, false, settings);

    EXPECT_EQ(probed.End, "destination");
    ASSERT_EQ(probed.Hops.size(), 5u);
    EXPECT_LT(route.Waited, 10s)
        << "the silent hop is given up a grace time after the farthest answer";
    for (const report::ProbedHop& hop : probed.Hops)
        EXPECT_EQ(hop.Sent, 3) << "TTL " << hop.Ttl;
    EXPECT_EQ(report::Summarize(probed.Hops[2]).Received, 0);
    EXPECT_EQ(report::Summarize(probed.Hops[4]).Received, 3);
    EXPECT_EQ(probed.Hops[3].Addresses,
              (std::vector<std::pair<std::string, int>>{{"198.51.100.6", 3}}));

    // The first round sends its whole window before any answer; the later rounds send TTL 1
    // to 5 (no further: the destination answered at 5) before their first answer.
    const auto first = std::find_if(route.Events.begin(), route.Events.end(),
                                    [](const std::string& e) { return e[0] == 'A'; });
    EXPECT_EQ(first - route.Events.begin(), report::FirstRoundWindow);
    const std::vector<std::string> later(route.Events.end() - 2 * 9, route.Events.end());
    for (const auto begin : {later.begin(), later.begin() + 9})
        EXPECT_EQ(std::vector<std::string>(begin, begin + 5),
                  (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));
}

TEST(ProbeRounds, LossJitterAndEveryAnsweringAddressOfAHop) {
    ScriptedRoute route;
    // r1 answers two probes of three from its first address, the third from another.
    route.Hops[1] = [](int n) {
        return std::optional<ScriptedReply>(
            ScriptedReply{n % 3 == 2 ? "192.0.2.10" : "192.0.2.2", 1});
    };
    // r2 answers every other probe, after 10, 14 and 12 ms.
    route.Hops[2] = [](int n) {
        const double times[] = {10, 14, 12};
        return n % 2 == 0 ? std::optional<ScriptedReply>(ScriptedReply{"192.0.2.6", times[n / 2]})
                          : std::nullopt;
    };
    route.DestinationTtl = 3;
    const report::ProbedRoute probed = report::ProbeRoute(route, false, Quick(6));
    ASSERT_EQ(probed.Hops.size(), 3u);

    const HopStatistics r1 = report::Summarize(probed.Hops[0]);
    ASSERT_EQ(r1.Addresses.size(), 2u);
    EXPECT_EQ(r1.Addresses[0].Address, "192.0.2.2");
    EXPECT_EQ(r1.Addresses[0].Received, 4);
    EXPECT_EQ(r1.Addresses[1].Address, "192.0.2.10");
    EXPECT_EQ(r1.Addresses[1].Received, 2);

    const HopStatistics r2 = report::Summarize(probed.Hops[1]);
    EXPECT_EQ(r2.Sent, 6);
    EXPECT_EQ(r2.Received, 3);
    EXPECT_DOUBLE_EQ(r2.LossPercent(), 50);
    EXPECT_DOUBLE_EQ(r2.Last, 12);
    EXPECT_DOUBLE_EQ(r2.Mean, 12);
    EXPECT_DOUBLE_EQ(r2.Best, 10);
    EXPECT_DOUBLE_EQ(r2.Worst, 14);
    EXPECT_DOUBLE_EQ(r2.StdDev, 2);
    EXPECT_DOUBLE_EQ(r2.Jitter, 3); // |14 - 10| and |12 - 14|
}

TEST(ProbeRounds, EndsAtTheDestinationAnUnreachableRouterMaxSilentOrMaxTtl) {
    struct Case {
        const char* name;
        int maxTtl;
        int maxSilent;
        bool destination;
        bool unreachableAt2;
        const char* end;
        std::size_t hops;
        int farthestSent;
    };
    const Case cases[] = {
        // Nothing beyond r2 answers: the window of the first round, then no TTL further
        // than 2 + max-silent.
        {"silent beyond r2, max-silent 3", 50, 3, false, false, "max-silent", 2, 16},
        {"silent beyond r2, max-silent 20", 50, 20, false, false, "max-silent", 2, 22},
        {"max-ttl before the destination", 3, 5, true, false, "max-ttl", 3, 3},
        {"r2 says the destination is unreachable", 50, 5, true, true, "unreachable", 2, 16},
    };
    for (const Case& c : cases) {
        ScriptedRoute route;
        route.Hops[1] = Answers("192.0.2.2");
        route.Hops[2] = c.unreachableAt2 ? [](int) {
            return std::optional<ScriptedReply>(
                ScriptedReply{"192.0.2.6", 1, win32::IP_DEST_HOST_UNREACHABLE});
        } : Answers("192.0.2.6");
        if (c.destination)
            route.DestinationTtl = 5;
        report::ProbeSettings settings = Quick(2);
        settings.Timeout = 100ms;
        settings.MaxTtl = c.maxTtl;
        settings.MaxSilent = c.maxSilent;
        const report::ProbedRoute probed = report::ProbeRoute(route, false, settings);
        EXPECT_EQ(probed.End, c.end) << c.name;
        EXPECT_EQ(probed.Hops.size(), c.hops) << c.name;
        EXPECT_EQ(*std::max_element(route.SentTtls.begin(), route.SentTtls.end()), c.farthestSent)
            << c.name;
    }
}

// A probe that the echo helper refused (its rate) counts neither as sent nor as lost; an
// answer that comes after its round gave up on it still counts while the report runs.
TEST(ProbeRounds, RefusedProbesDoNotCountAndLateAnswersDo) {
    ScriptedRoute route;
    route.Hops[1] = [](int n) {
        return std::optional<ScriptedReply>(
            ScriptedReply{"192.0.2.2", 1, win32::IP_TTL_EXPIRED_TRANSIT, n == 0});
    };
    route.Hops[2] = Answers("192.0.2.6", 150); // later than the grace after the destination
    route.DestinationTtl = 3;
    report::ProbeSettings settings = Quick(3);
    settings.Interval = 400ms;
    settings.Timeout = 1s;
    const report::ProbedRoute probed = report::ProbeRoute(route, false, settings);
    ASSERT_EQ(probed.Hops.size(), 3u);
    const HopStatistics r1 = report::Summarize(probed.Hops[0]);
    EXPECT_EQ(r1.Sent, 2);
    EXPECT_EQ(r1.Received, 2);
    // Rounds 1 and 2 are answered in the pause before the next round; round 3 ends the report
    // a grace time after the destination's answer.
    const HopStatistics r2 = report::Summarize(probed.Hops[1]);
    EXPECT_EQ(r2.Sent, 3);
    EXPECT_EQ(r2.Received, 2);
}

} // namespace
