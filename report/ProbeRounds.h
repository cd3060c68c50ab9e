// The probing of a route report: rounds of ICMP echo requests, one per hop (TTL) and round,
// a round's probes in flight together on one probe channel, and what came back of each.
//
// The first round finds the route: it keeps up to FirstRoundWindow probes in flight, the
// next TTL going out as one is answered or given up, until the destination answers (or a
// router says it is unreachable), until --max-silent TTLs in a row beyond the farthest hop
// that answered, or at --max-ttl. Every later round sends all the TTLs up to that end at
// once. A round ends when each of its probes is answered, or at the latest a grace time
// after the farthest answer (so a silent hop holds nothing up), or when its probes' time-out
// has passed; the next round starts an interval after the previous one started. An answer
// counts whenever it comes within the time-out of its probe, even in a later round.
#pragma once

#include "echo/ProbeChannel.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace report {

struct ProbeSettings {
    int Rounds = 10;
    std::chrono::milliseconds Interval{1000};
    int MaxTtl = 50;
    int MaxSilent = 5;
    // How long a probe is waited for when nothing beyond it has answered.
    std::chrono::milliseconds Timeout{2000};
    // After the farthest answer of a round, how long the probes before it are still waited
    // for: the longer of this and twice that answer's round trip.
    std::chrono::milliseconds Grace{20};
};

inline constexpr int FirstRoundWindow = 16;

// What came back for one TTL.
struct ProbedHop {
    int Ttl = 0;
    int Sent = 0;
    // By round: the round trip in milliseconds of the answer, none for a probe that went
    // unanswered or was never sent.
    std::vector<std::optional<double>> RoundTrips;
    // The answering addresses (their text) with their counts, in the order first seen.
    std::vector<std::pair<std::string, int>> Addresses;
};

struct ProbedRoute {
    std::vector<ProbedHop> Hops; // TTL 1 up to the end
    // "destination", "unreachable", "max-silent" or "max-ttl".
    std::string End;
};

// Called after each round: the round (1-based), the rounds in all, and the hops that have
// answered so far.
using ProgressReport = std::function<void(int round, int rounds, int answered)>;

// The address text of an answer ("192.0.2.6", "2001:db8:0:2::2"); empty for nobody (0.0.0.0
// or ::).
std::string AnswerAddress(const win32::ProbeAnswer& answer, bool ipv6);

ProbedRoute ProbeRoute(win32::ProbeChannel& channel, bool ipv6, const ProbeSettings& settings,
                       const ProgressReport& progress = {});

} // namespace report
