// The console reporter of the map benchmarks, which also keeps each benchmark's CPU time per
// iteration, the least over its repetitions, for the ratios they print: everything runs in
// one process, and the CPU time is the least disturbed by other work on the machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class LeastCpuReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double perIteration = run.cpu_accumulated_time / run.iterations;
            const auto [it, added] = seconds.emplace(run.run_name.function_name, perIteration);
            if (!added)
                it->second = std::min(it->second, perIteration);
        }
    }
    // Seconds of CPU time per iteration, by benchmark.
    std::map<std::string, double> seconds;
};
