// Thinning a run of points (Douglas-Peucker), in time that grows as n log n at most.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// Spans of at most this many points are split at their farthest point alone.
inline constexpr std::size_t ThinningShortSpan = 32;

// Appends to out the points of a run kept when no point may move by more than the
// tolerance: the first and the last always, between them the farthest point off the line
// from a span's first to its last point, span by span, until none lies farther than the
// tolerance. A long span whose farthest point lies in its outer quarters is split at its
// middle point instead (kept as well), so that every split leaves at most three quarters of
// a span on either side: a zigzag, whose farthest point is always next to an end, then
// costs n log n instead of n squared. Point has members X and Y.
template <class Point>
void ThinRun(const Point* points, std::size_t count, double tolerance, std::vector<Point>& out) {
    if (count < 3 || tolerance <= 0) {
        out.insert(out.end(), points, points + count);
        return;
    }
    std::vector<bool> keep(count, false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, count - 1}};
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        const double ax = points[first].X;
        const double ay = points[first].Y;
        const double dx = points[last].X - ax;
        const double dy = points[last].Y - ay;
        const double length = std::hypot(dx, dy);
        double farthest = -1;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double px = points[i].X - ax;
            const double py = points[i].Y - ay;
            const double off =
                length > 0 ? std::abs(dx * py - dy * px) / length : std::hypot(px, py);
            if (off > farthest) {
                farthest = off;
                at = i;
            }
        }
        if (farthest <= tolerance)
            continue;
        const std::size_t quarter = (last - first) / 4;
        if (last - first + 1 > ThinningShortSpan && (at < first + quarter || at > last - quarter))
            at = first + (last - first) / 2;
        keep[at] = true;
        spans.push_back({first, at});
        spans.push_back({at, last});
    }
    for (std::size_t i = 0; i < count; ++i)
        if (keep[i])
            out.push_back(points[i]);
}
