// The statistics of a probed hop.
#pragma once

#include "report/ProbeRounds.h"
#include "route/HopStatistics.h"

namespace report {

// Sent, received and the round trips' last, mean, best, worst, standard deviation (of a
// sample, as mtr gives it: 0 for a single answer) and jitter (the mean absolute difference
// of consecutive answered round trips, in round order). The addresses come the most answers
// first (equal counts in the order first seen), without names.
HopStatistics Summarize(const ProbedHop& hop);

} // namespace report
