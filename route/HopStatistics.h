// What a route report measured of each hop over its rounds, kept with the route in its file.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One address that answered for a hop, with its reverse name (empty: none) and how many of
// the hop's probes it answered.
struct HopAddress {
    std::string Address;
    std::string Name;
    int Received = 0;
};

// The probes of one hop (one TTL): how many were sent and answered, and the round-trip
// times of the answered ones in milliseconds (meaningful when Received > 0). Jitter is the
// mean absolute difference of consecutive round-trip times (0 with fewer than two).
struct HopStatistics {
    int Sent = 0;
    int Received = 0;
    double Last = 0;
    double Mean = 0;
    double Best = 0;
    double Worst = 0;
    double StdDev = 0;
    double Jitter = 0;
    // Every address that answered, the most answers first (the table's address first).
    std::vector<HopAddress> Addresses;

    // The share of the sent probes that went unanswered, in percent (0 when none was sent).
    double LossPercent() const {
        return Sent > 0 ? 100.0 * static_cast<double>(Sent - Received) / Sent : 0;
    }
};

// How a report probed: its rounds, the pause between them, its limits, and why it ended:
// "destination" (the destination answered), "max-ttl" or "max-silent".
struct ReportSettings {
    int Rounds = 0;
    double Interval = 0; // seconds
    int MaxTtl = 0;
    int MaxSilent = 0;
    std::string End;
};
