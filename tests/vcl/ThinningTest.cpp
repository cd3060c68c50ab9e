// Thinning a run of points: no point dropped lies farther than the tolerance from the line
// kept, and a long zigzag, the worst case of splitting at the farthest point, costs n log n.
#include "vcl/Thinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// A coordinate that counts how often the thinning reads it.
struct Counted {
    float Value = 0;
    static inline std::size_t Reads = 0;
    operator double() const {
        ++Reads;
        return Value;
    }
};

struct CountedPoint {
    Counted X;
    Counted Y;
};

struct Point {
    double X;
    double Y;
};

double DistanceToSegment(const Point& p, const Point& a, const Point& b) {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// The farthest that a point of the run lies from the kept line between the kept points
// around it; the kept points must be the run's own, in its order, first and last among them.
double FarthestDropped(const std::vector<Point>& run, const std::vector<Point>& kept) {
    EXPECT_GE(kept.size(), 2u);
    std::size_t k = 0;
    double farthest = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (k < kept.size() && run[i].X == kept[k].X && run[i].Y == kept[k].Y) {
            ++k;
            continue;
        }
        EXPECT_GT(k, 0u) << "the first point is dropped";
        if (k == 0 || k >= kept.size())
            return INFINITY;
        farthest = std::fmax(farthest, DistanceToSegment(run[i], kept[k - 1], kept[k]));
    }
    EXPECT_EQ(k, kept.size()) << "a kept point is not the run's";
    EXPECT_TRUE(kept.back().X == run.back().X && kept.back().Y == run.back().Y);
    return farthest;
}

// n points along x, each off the middle by amplitude, up and down in turn.
std::vector<Point> Zigzag(std::size_t n, double amplitude) {
    std::vector<Point> run;
    for (std::size_t i = 0; i < n; ++i)
        run.push_back({0.5 * static_cast<double>(i), i % 2 ? amplitude : -amplitude});
    return run;
}

TEST(Thinning, ALongZigzagKeepsWhatItMustAndCostsNLogN) {
    constexpr std::size_t n = 40'000;
    const double tolerance = 0.1;
    // Above the tolerance every point is needed; below it the ends suffice.
    for (const double amplitude : {1.0, 0.04}) {
        SCOPED_TRACE(amplitude);
        std::vector<Point> run;
        std::vector<CountedPoint> counted;
        for (const Point& p : Zigzag(n, amplitude)) {
            counted.push_back({{static_cast<float>(p.X)}, {static_cast<float>(p.Y)}});
            run.push_back({counted.back().X.Value, counted.back().Y.Value});
        }
        std::vector<CountedPoint> kept;
        Counted::Reads = 0;
        ThinRun(counted.data(), counted.size(), tolerance, kept);
        // Each distance reads a point's two coordinates: a few times n log2 n reads (about
        // 5 million here, against the 1.6 billion of splitting at the farthest point alone).
        EXPECT_LE(Counted::Reads, 8 * n * static_cast<std::size_t>(std::log2(n)));
        EXPECT_EQ(kept.size(), amplitude > tolerance ? n : 2);
        std::vector<Point> keptPoints;
        for (const CountedPoint& p : kept)
            keptPoints.push_back({p.X.Value, p.Y.Value});
        EXPECT_LE(FarthestDropped(run, keptPoints), tolerance);
    }
}

// Runs that thin out: a wavy coast, a spike at either end, a run that turns back on itself.
TEST(Thinning, NoDroppedPointLiesFartherThanTheTolerance) {
    std::vector<std::vector<Point>> runs;
    std::vector<Point> coast;
    for (int i = 0; i < 5'000; ++i)
        coast.push_back({i * 0.01, std::sin(i * 0.013) * 3 + std::sin(i * 0.31) * 0.05});
    runs.push_back(coast);
    std::vector<Point> spikes = Zigzag(1'000, 0.01);
    spikes[1].Y = 5;
    spikes[spikes.size() - 2].Y = -5;
    runs.push_back(spikes);
    std::vector<Point> back;
    for (int i = 0; i < 300; ++i)
        back.push_back({i < 150 ? i * 0.1 : (300 - i) * 0.1, i < 150 ? 0.0 : 0.5});
    runs.push_back(back);
    for (const double tolerance : {0.04, 0.1}) {
        for (const auto& run : runs) {
            std::vector<Point> kept;
            ThinRun(run.data(), run.size(), tolerance, kept);
            EXPECT_LT(kept.size(), run.size());
            EXPECT_LE(FarthestDropped(run, kept), tolerance);
        }
    }
}

} // namespace
