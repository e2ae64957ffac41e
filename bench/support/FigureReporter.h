// The benchmarks' console output plus their headline figures: every program runs its benchmarks
// through this reporter and then prints `figure <name> <value> <unit>` lines from the timings it
// kept.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zerda::bench {

// Per-iteration times of one benchmark, in seconds, and its throughput.
struct Timing {
    double realSeconds = 0;
    double cpuSeconds = 0;
    double perSecond = 0;  // iterations per second of real time
};

class FigureReporter : public benchmark::ConsoleReporter {
  public:
    // Plain tabular text: colour codes would stand in front of the figure lines.
    FigureReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // The timing of a benchmark by its name and arguments ("BM_PowMod/1024"), without options such
    // as iterations: the median of repetitions where it repeats. nullopt when it did not run or
    // failed.
    std::optional<Timing> timing(const std::string& name) const;

  private:
    std::map<std::string, Timing> timings_;
};

// Prints one figure line.
void printFigure(const char* name, double value, const char* unit, int decimals = 2);

// Runs the benchmarks that the command line selects through the reporter.
void runBenchmarks(int argc, char** argv, FigureReporter& reporter);

}  // namespace zerda::bench
