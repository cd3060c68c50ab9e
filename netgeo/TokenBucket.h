#pragma once

#include <chrono>

namespace netgeo {

// A rate with room for a burst: holds up to `capacity` tokens and gains `perSecond` of them
// a second; each event that is allowed takes one. Starts full. Not locked: its owner locks.
class TokenBucket {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TokenBucket(double capacity, double perSecond, TimePoint now);

    // Whether a token is there at now (after what has come in since the last call).
    bool ready(TimePoint now);
    // Takes the token that ready() found.
    void take();
    // Whether it holds as many tokens at now as it can: as good as a new one.
    bool full(TimePoint now) const;

private:
    double tokensAt(TimePoint now) const;

    double capacity_;
    double perSecond_;
    double tokens_;
    TimePoint last_;
};

} // namespace netgeo
