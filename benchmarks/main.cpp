// Google Benchmark's own main, with the console reporter followed by the ratios table. Results
// in JSON go to a file as usual: --benchmark_out=FILE --benchmark_out_format=json.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ratio_reporter.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using Reporter = filespanel::bench::RatioReporter;
  Reporter reporter(isatty(STDOUT_FILENO) ? Reporter::OO_ColorTabular : Reporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
