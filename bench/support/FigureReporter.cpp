/*
 * Prints the normal console table and also keeps one timing per benchmark name. Each batch of runs
 * goes to the console reporter first. Then each usable run's adjusted real and CPU time per
 * iteration is converted to seconds and stored under its name. timing looks a name up afterwards,
 * so it only has results once runBenchmarks has returned.
 */
#include "bench/support/FigureReporter.h"

#include <cstdio>

namespace zerda::bench {

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Failed runs and runs without iterations store nothing, so timing later returns nullopt
        // for them.
        if (run.error_occurred || run.iterations <= 0) continue;
        const bool iteration = run.run_type == Run::RT_Iteration;
        if (!iteration && run.aggregate_name != "median") continue;
        // GetTimeUnitMultiplier gives units per second (1e6 for microseconds), so its inverse
        // turns the adjusted time into seconds.
        const double toSeconds = 1.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Timing t;
        t.realSeconds = run.GetAdjustedRealTime() * toSeconds;
        t.cpuSeconds = run.GetAdjustedCPUTime() * toSeconds;
        t.perSecond = t.realSeconds > 0 ? 1.0 / t.realSeconds : 0;
        std::string name = run.run_name.function_name;
        // Arguments are appended after a slash, so "BM_PowMod/1024" is the key for that argument;
        // a benchmark without arguments is keyed by its function name alone.
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        timings_[name] = t;
    }
}

std::optional<Timing> FigureReporter::timing(const std::string& name) const {
    const auto it = timings_.find(name);
    if (it == timings_.end()) return std::nullopt;
    return it->second;
}

void printFigure(const char* name, double value, const char* unit, int decimals) {
    if (unit == nullptr || *unit == '\0') {
        std::printf("figure %s %.*f\n", name, decimals, value);
    } else {
        std::printf("figure %s %.*f %s\n", name, decimals, value, unit);
    }
    std::fflush(stdout);
}

void runBenchmarks(int argc, char** argv, FigureReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
}

}  // namespace zerda::bench
