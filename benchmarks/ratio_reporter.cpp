/*
 * Gathers times by benchmark name as runs are reported and prints the registered ratios at the
 * end. Pairs arrive during static initialization, ReportRuns fills times_, and Finalize looks up
 * both sides of each pair through medianOf, leaving out a pair that lacks a usable time.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>

namespace filespanel::bench {
namespace {

// A function-local static, since reportRatio is called from initializers in other source files,
// which may run before this file's own.
std::vector<std::pair<std::string, std::string>>& ratios() {
  static std::vector<std::pair<std::string, std::string>> pairs;
  return pairs;
}

double nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
  return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
         benchmark::GetTimeUnitMultiplier(run.time_unit);
}

}  // namespace

bool reportRatio(const char* figure, const char* baseline) {
  ratios().emplace_back(figure, baseline);
  return true;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  benchmark::ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) continue;
    // Keyed by the run name without its aggregate suffix, so that repetitions and their median
    // share one entry.
    Times& times = times_[run.run_name.str()];
    if (run.run_type == Run::RT_Iteration) {
      times.runs.push_back(nanoseconds(run));
    } else if (run.aggregate_name == "median") {
      times.median = nanoseconds(run);
    }
  }
}

// Returns -1 when there is no time. Without a median aggregate it sorts a copy of the runs: 10,
// 20, 30, 40 gives 25.
double RatioReporter::medianOf(const std::string& name) const {
  auto it = times_.find(name);
  if (it == times_.end()) return -1;
  if (it->second.median >= 0) return it->second.median;
  std::vector<double> runs = it->second.runs;
  if (runs.empty()) return -1;
  std::sort(runs.begin(), runs.end());
  const size_t middle = runs.size() / 2;
  return runs.size() % 2 == 1 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
}

void RatioReporter::Finalize() {
  bool header = false;
  for (const auto& [figure, baseline] : ratios()) {
    const double top = medianOf(figure);
    const double bottom = medianOf(baseline);
    if (top < 0 || bottom <= 0) continue;
    if (!header) {
      std::fprintf(stdout, "\nRatios to the baseline of the same run (median real time):\n");
      header = true;
    }
    std::fprintf(stdout, "  %-44s / %-34s %7.2fx  (%.0f ns / %.0f ns)\n", figure.c_str(),
                 baseline.c_str(), top / bottom, top, bottom);
  }
  std::fflush(stdout);
  benchmark::ConsoleReporter::Finalize();
}

}  // namespace filespanel::bench
