// filespanel-soak: seeded model-based runs of the live system (ModelRun).
//   filespanel-soak --steps N --seed S [--no-shrink] [--shrink-runs N] [--work DIR]
//                   [--library PATH]
//   filespanel-soak --sequence STEPS [--work DIR]   plays the steps a shrunk failure printed
//   --keep-state leaves the runs' state folders (each with its host.log) in the work folder
// Prints each step, each fault with its seed and shortest failing sequence, then the steps per
// minute and the longest run without a fault. Exit 0 when no run failed.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "model_run.h"

int main(int argc, char** argv) {
  using filespanel::livehost::ModelRunOptions;
  ModelRunOptions options;
  options.libraryPath = FILESPANEL_BL_PATH;
  options.appletDirectory = FILESPANEL_SOURCE_DIR "/resources/FilesPanel_BL";
  options.localConfigPath = FILESPANEL_SOURCE_DIR "/examples/local-config.xml";
  int steps = 100;
  uint64_t seed = 1;
  bool shrink = true;
  std::string sequence;
  std::filesystem::path work;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--steps" && hasValue) {
      steps = std::atoi(argv[++i]);
    } else if (arg == "--seed" && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--work" && hasValue) {
      work = argv[++i];
    } else if (arg == "--library" && hasValue) {
      options.libraryPath = argv[++i];
    } else if (arg == "--sequence" && hasValue) {
      sequence = argv[++i];
    } else if (arg == "--shrink-runs" && hasValue) {
      options.maxShrinkRuns = std::atoi(argv[++i]);
    } else if (arg == "--keep-state") {
      options.keepState = true;
    } else if (arg == "--no-shrink") {
      shrink = false;
    } else {
      std::cerr << "usage: filespanel-soak --steps N --seed S [--no-shrink] [--shrink-runs N] "
                   "[--work DIR] [--library PATH] [--keep-state]\n"
                   "       filespanel-soak --sequence STEP,STEP,... [--work DIR]\n";
      return 2;
    }
  }
  if (steps <= 0) {
    std::cerr << "--steps needs a positive number\n";
    return 2;
  }
  // The runs' state folders go below a folder of their own, removed at the end.
  bool madeWork = false;
  if (work.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "filespanel-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "cannot make a work folder\n";
      return 2;
    }
    work = pattern;
    madeWork = true;
  }
  options.workFolder = work;
  int status = 0;
  if (!sequence.empty()) {
    // One given sequence, played once: a shrunk failure replayed, or a fixed case of ctest.
    const auto given = filespanel::livehost::decode(sequence);
    if (!given) {
      std::cerr << "--sequence names a step that does not exist\n";
      status = 2;
    } else {
      const auto result = filespanel::livehost::runSteps(*given, options, &std::cout);
      if (!result.passed) {
        std::cout << "FAULT at step " << result.stepsRun << " (" << result.check << "): expected "
                  << result.expected << "; shown: " << result.shown << std::endl;
      }
      status = result.passed ? 0 : 1;
    }
  } else {
    status = filespanel::livehost::soak(seed, steps, shrink, options, std::cout);
  }
  if (options.keepState) {
    std::cout << "state folders kept below " << work.string() << std::endl;
  } else if (madeWork) {
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
  }
  return status;
}
