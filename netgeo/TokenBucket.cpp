#include "netgeo/TokenBucket.h"

#include <algorithm>

namespace netgeo {

TokenBucket::TokenBucket(double capacity, double perSecond, TimePoint now)
    : capacity_(capacity), perSecond_(perSecond), tokens_(capacity), last_(now) {}

double TokenBucket::tokensAt(TimePoint now) const {
    if (now <= last_)
        return tokens_;
    const double seconds = std::chrono::duration<double>(now - last_).count();
    return std::min(capacity_, tokens_ + seconds * perSecond_);
}

bool TokenBucket::ready(TimePoint now) {
    tokens_ = tokensAt(now);
    last_ = std::max(last_, now);
    return tokens_ >= 1;
}

void TokenBucket::take() {
    tokens_ = std::max(0.0, tokens_ - 1);
}

bool TokenBucket::full(TimePoint now) const {
    return tokensAt(now) >= capacity_;
}

} // namespace netgeo
