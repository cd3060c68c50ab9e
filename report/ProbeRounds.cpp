#include "report/ProbeRounds.h"

#include <arpa/inet.h>

#include <algorithm>
#include <random>
#include <unordered_map>

namespace report {

namespace {

using Clock = std::chrono::steady_clock;

// The destination's echo reply, or a router's word that it cannot be reached: no TTL beyond
// leads further.
bool Ends(win32::IP_STATUS status) {
    using namespace win32;
    return status == IP_SUCCESS ||
           (status >= IP_DEST_NET_UNREACHABLE && status <= IP_DEST_PORT_UNREACHABLE) ||
           status == IP_DEST_UNREACHABLE;
}

class Prober {
public:
    Prober(win32::ProbeChannel& channel, bool ipv6, const ProbeSettings& settings)
        : channel_(channel), ipv6_(ipv6), settings_(settings),
          sequence_(static_cast<std::uint16_t>(std::random_device{}())) {}

    ProbedRoute Run(const ProgressReport& progress) {
        Clock::time_point start = Clock::now();
        for (int round = 0; round < settings_.Rounds; ++round) {
            if (round > 0) {
                // Late answers of earlier rounds still count while the next round waits.
                Drain(start + settings_.Interval);
                start = Clock::now();
            }
            RunRound(round);
            if (progress)
                progress(round + 1, settings_.Rounds, Answered());
        }
        return Result();
    }

private:
    struct Flight {
        int Round;
        int Ttl;
        Clock::time_point Sent;
        bool Active; // the round still waits for it
    };

    void Send(int round, int ttl) {
        if (static_cast<int>(hops_.size()) < ttl) {
            hops_.resize(ttl);
            for (int t = 0; t < ttl; ++t) {
                hops_[t].Ttl = t + 1;
                hops_[t].RoundTrips.resize(settings_.Rounds);
            }
        }
        probedMax_ = std::max(probedMax_, ttl);
        const std::uint16_t sequence = ++sequence_;
        ++hops_[ttl - 1].Sent;
        flights_[sequence] = Flight{round, ttl, Clock::now(), true};
        if (auto failed = channel_.Send(sequence, static_cast<win32::UCHAR>(ttl)))
            Take(*failed);
    }

    void Take(const win32::ProbeAnswer& answer) {
        const auto found = flights_.find(answer.sequence);
        if (found == flights_.end())
            return;
        const Flight flight = found->second;
        flights_.erase(found);
        ProbedHop& hop = hops_[flight.Ttl - 1];
        if (answer.refused) {
            --hop.Sent;
            return;
        }
        const double ms = answer.roundTripMicroseconds / 1000.0;
        if (ms > static_cast<double>(settings_.Timeout.count()))
            return;
        hop.RoundTrips[flight.Round] = ms;
        const std::string address = AnswerAddress(answer, ipv6_);
        const auto known = std::find_if(hop.Addresses.begin(), hop.Addresses.end(),
                                        [&](const auto& entry) { return entry.first == address; });
        if (known != hop.Addresses.end())
            ++known->second;
        else
            hop.Addresses.emplace_back(address, 1);
        highestAnswered_ = std::max(highestAnswered_, flight.Ttl);
        if (Ends(answer.status) && (!endTtl_ || flight.Ttl < *endTtl_)) {
            endTtl_ = flight.Ttl;
            end_ = answer.status == win32::IP_SUCCESS ? "destination" : "unreachable";
        }
        if (flight.Round == round_ && flight.Ttl > farthestTtl_) {
            farthestTtl_ = flight.Ttl;
            farthestAt_ = Clock::now();
            farthestRtt_ = std::chrono::microseconds(answer.roundTripMicroseconds);
        }
    }

    // When the round stops waiting for a flight of its own.
    Clock::time_point Deadline(const Flight& flight) const {
        Clock::time_point deadline = flight.Sent + settings_.Timeout;
        if (farthestTtl_ > flight.Ttl) {
            const auto grace = std::max<Clock::duration>(settings_.Grace, 2 * farthestRtt_);
            deadline = std::min(deadline, farthestAt_ + grace);
        }
        return deadline;
    }

    // Gives up what is overdue: for the round, or for good once its time-out has passed;
    // flights beyond the route's end are given up at once. The round's earliest deadline of
    // what is left, or none when the round waits for nothing more.
    std::optional<Clock::time_point> Expire() {
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> earliest;
        for (auto at = flights_.begin(); at != flights_.end();) {
            Flight& flight = at->second;
            if (now >= flight.Sent + settings_.Timeout) {
                at = flights_.erase(at);
                continue;
            }
            if (flight.Active && endTtl_ && flight.Ttl > *endTtl_)
                flight.Active = false;
            if (flight.Active && flight.Round == round_) {
                const Clock::time_point deadline = Deadline(flight);
                if (now >= deadline)
                    flight.Active = false;
                else if (!earliest || deadline < *earliest)
                    earliest = deadline;
            }
            ++at;
        }
        return earliest;
    }

    int ActiveFlights() const {
        int active = 0;
        for (const auto& [sequence, flight] : flights_)
            active += flight.Active && flight.Round == round_ ? 1 : 0;
        return active;
    }

    // The first round sends while the window and the limits allow.
    void SendMore() {
        while (!endTtl_ && nextTtl_ <= settings_.MaxTtl &&
               nextTtl_ <= std::max(FirstRoundWindow, highestAnswered_ + settings_.MaxSilent) &&
               ActiveFlights() < FirstRoundWindow)
            Send(round_, nextTtl_++);
    }

    void RunRound(int round) {
        round_ = round;
        farthestTtl_ = 0;
        if (round == 0) {
            nextTtl_ = 1;
        } else {
            for (int ttl = 1; ttl <= Limit(); ++ttl)
                Send(round, ttl);
        }
        // Every turn waits for an answer or a deadline; each deadline lies within the
        // time-out of a probe already sent, and the first round sends at most MaxTtl.
        for (;;) {
            if (round == 0)
                SendMore();
            const std::optional<Clock::time_point> earliest = Expire();
            if (!earliest)
                break;
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(*earliest - Clock::now());
            if (auto answer =
                    channel_.Next(static_cast<int>(std::max<long long>(wait.count(), 0) + 1)))
                Take(*answer);
        }
    }

    void Drain(Clock::time_point until) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return;
            if (auto answer = channel_.Next(static_cast<int>(left.count())))
                Take(*answer);
            Expire();
        }
    }

    // The TTLs that the rounds after the first probe.
    int Limit() const {
        if (endTtl_)
            return *endTtl_;
        if (highestAnswered_ + settings_.MaxSilent < probedMax_ || probedMax_ < settings_.MaxTtl)
            return highestAnswered_;
        return probedMax_;
    }

    int Answered() const {
        int answered = 0;
        for (const ProbedHop& hop : hops_)
            answered += hop.Addresses.empty() ? 0 : 1;
        return answered;
    }

    ProbedRoute Result() {
        ProbedRoute route;
        int last = Limit();
        if (endTtl_) {
            route.End = end_;
        } else if (last == probedMax_ && probedMax_ == settings_.MaxTtl) {
            route.End = "max-ttl";
        } else {
            route.End = "max-silent";
        }
        last = std::min<int>(last, static_cast<int>(hops_.size()));
        route.Hops.assign(hops_.begin(), hops_.begin() + last);
        return route;
    }

    win32::ProbeChannel& channel_;
    const bool ipv6_;
    const ProbeSettings settings_;
    std::uint16_t sequence_;
    std::vector<ProbedHop> hops_;
    std::unordered_map<std::uint16_t, Flight> flights_;
    int round_ = 0;
    int nextTtl_ = 1;
    int probedMax_ = 0;
    int highestAnswered_ = 0;
    std::optional<int> endTtl_;
    std::string end_;
    // The farthest answer of the current round: its TTL, when it came, its round trip.
    int farthestTtl_ = 0;
    Clock::time_point farthestAt_;
    Clock::duration farthestRtt_{};
};

} // namespace

std::string AnswerAddress(const win32::ProbeAnswer& answer, bool ipv6) {
    char text[INET6_ADDRSTRLEN] = {};
    if (ipv6) {
        if (answer.address6 == win32::IPv6Address{})
            return {};
        return inet_ntop(AF_INET6, answer.address6.data(), text, sizeof text);
    }
    if (answer.address == 0)
        return {};
    return inet_ntop(AF_INET, &answer.address, text, sizeof text);
}

ProbedRoute ProbeRoute(win32::ProbeChannel& channel, bool ipv6, const ProbeSettings& settings,
                       const ProgressReport& progress) {
    return Prober(channel, ipv6, settings).Run(progress);
}

} // namespace report
