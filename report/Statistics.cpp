/*
 * Condenses a probed hop's rounds into HopStatistics. Rounds without an answer are dropped, and
 * the remaining round trips, still in round order, give every time. The address counts are copied
 * over and ordered by count.
 */
#include "report/Statistics.h"

#include <algorithm>
#include <cmath>

namespace report {

HopStatistics Summarize(const ProbedHop& hop) {
    HopStatistics statistics;
    statistics.Sent = hop.Sent;
    std::vector<double> times;
    for (const std::optional<double>& time : hop.RoundTrips)
        if (time)
            times.push_back(*time);
    statistics.Received = static_cast<int>(times.size());
    if (!times.empty()) {
        double sum = 0;
        for (const double time : times)
            sum += time;
        const double n = static_cast<double>(times.size());
        // The last answered round, not necessarily the last round.
        statistics.Last = times.back();
        statistics.Mean = sum / n;
        statistics.Best = *std::min_element(times.begin(), times.end());
        statistics.Worst = *std::max_element(times.begin(), times.end());
        if (times.size() > 1) {
            double squares = 0;
            double differences = 0;
            for (std::size_t i = 0; i < times.size(); ++i) {
                squares += (times[i] - statistics.Mean) * (times[i] - statistics.Mean);
                if (i > 0)
                    differences += std::fabs(times[i] - times[i - 1]);
            }
            // Divides by n − 1: for 10, 14, 12 the mean is 12, the squares sum to 8, and StdDev is
            // √4 = 2. The differences 4 + 2 give a jitter of 3.
            statistics.StdDev = std::sqrt(squares / (n - 1));
            statistics.Jitter = differences / (n - 1);
        }
    }
    for (const auto& [address, count] : hop.Addresses)
        statistics.Addresses.push_back({address, "", count});
    std::stable_sort(
        statistics.Addresses.begin(), statistics.Addresses.end(),
        [](const HopAddress& a, const HopAddress& b) { return a.Received > b.Received; });
    return statistics;
}

} // namespace report
