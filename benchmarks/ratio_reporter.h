// Figures reported as ratios to a baseline measured in the same run.
//
// A benchmark names its baseline once (`kRatio = reportRatio(figure, baseline)`); after the run
// the reporter prints, for every pair whose two sides ran, the figure's median real time divided
// by the baseline's (the median of the repetitions, or the one run when there was no repetition).
// The machines these run on are shared and noisy, so only the ratios are meant to be compared.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace filespanel::bench {

// Registers `figure / baseline` for the report; returns true so that it can initialize a constant.
bool reportRatio(const char* figure, const char* baseline);

// The console output, followed by the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options) : benchmark::ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Times {
    std::vector<double> runs;  // one per repetition, in nanoseconds
    double median = -1;        // the "median" aggregate, when repetitions were asked for
  };
  double medianOf(const std::string& name) const;
  std::map<std::string, Times> times_;
};

}  // namespace filespanel::bench
