// A probe channel that plays a route: for each TTL who answers which probe and after how
// long; the destination answers every TTL from its own on. Answers come after their round
// trip on the real clock, as from a network.
#pragma once

#include "echo/ProbeChannel.h"

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ScriptedReply {
    std::string Address;
    double RoundTripMs = 1;
    win32::IP_STATUS Status = win32::IP_TTL_EXPIRED_TRANSIT;
    bool Refused = false; // the helper's rate refusal
};

class ScriptedRoute : public win32::ProbeChannel {
public:
    using Clock = std::chrono::steady_clock;
    // By TTL: the reply to the n-th probe of that TTL (n from 0), none for silence.
    using HopScript = std::function<std::optional<ScriptedReply>(int n)>;

    std::map<int, HopScript> Hops;
    int DestinationTtl = 1000; // beyond every TTL: no destination
    std::string Destination = "203.0.113.2";
    double DestinationMs = 1;

    // What the prober did: the TTLs in the order sent, and how long it waited in all.
    std::vector<int> SentTtls;
    std::chrono::milliseconds Waited{0};
    // Sends ("S" and the TTL) and answers handed over ("A" and the TTL), in their order.
    std::vector<std::string> Events;

    std::optional<win32::ProbeAnswer> Send(std::uint16_t sequence, win32::UCHAR ttl) override {
        SentTtls.push_back(ttl);
        Events.push_back("S" + std::to_string(ttl));
        const int n = probes_[ttl]++;
        std::optional<ScriptedReply> reply;
        if (ttl >= DestinationTtl)
            reply = ScriptedReply{Destination, DestinationMs, win32::IP_SUCCESS};
        else if (const auto hop = Hops.find(ttl); hop != Hops.end())
            reply = hop->second(n);
        if (!reply)
            return std::nullopt;
        win32::ProbeAnswer answer;
        answer.sequence = sequence;
        answer.status = reply->Status;
        answer.refused = reply->Refused;
        inet_pton(AF_INET, reply->Address.c_str(), &answer.address);
        answer.roundTripMicroseconds = static_cast<std::uint32_t>(reply->RoundTripMs * 1000);
        const auto due = Clock::now() + std::chrono::microseconds(answer.roundTripMicroseconds);
        pending_.emplace(due, std::make_pair(int(ttl), answer));
        return std::nullopt;
    }

    std::optional<win32::ProbeAnswer> Next(int waitMs) override {
        const auto start = Clock::now();
        const auto end = start + std::chrono::milliseconds(waitMs);
        std::optional<win32::ProbeAnswer> answer;
        if (!pending_.empty() && pending_.begin()->first <= end) {
            std::this_thread::sleep_until(pending_.begin()->first);
            answer = pending_.begin()->second.second;
            Events.push_back("A" + std::to_string(pending_.begin()->second.first));
            pending_.erase(pending_.begin());
        } else {
            std::this_thread::sleep_until(end);
        }
        Waited += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return answer;
    }

    std::string Kind() const override { return "scripted"; }

private:
    std::map<int, int> probes_;
    std::multimap<Clock::time_point, std::pair<int, win32::ProbeAnswer>> pending_;
};

// A router that answers every probe from one address after the same time.
inline ScriptedRoute::HopScript Answers(const std::string& address, double ms = 1) {
    return [address, ms](int) { return std::optional<ScriptedReply>(ScriptedReply{address, ms}); };
}

inline ScriptedRoute::HopScript Silent() {
    return [](int) { return std::optional<ScriptedReply>(); };
}
