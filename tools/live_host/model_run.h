// ModelRun: seeded random runs of the whole live system, checked against a model of the world.
// A seed gives a sequence of steps (files added, changed, removed and renamed on either side,
// a file held open for writing and one the engine cannot read, pause and resume, the network off
// and on, the cloud's storage below and above what it holds,
// the engine stopped and started, the panel UI quit and started, the panel closed and opened, a
// restart of the host with its state folder kept, a sign-out and a sign-in, also of another user,
// the error list opened, the sync folders moved through the file-open dialog, a transfer caught
// in the middle by the engine, which holds it until the step is checked, sync turned on with the
// panel's start button by a user whose sync was off). After each step,
// once the system is quiet, an oracle says what the panel must show, from what the run did and
// from the engine's own newest report, never from the plug-in's code; and the files are checked:
// none lost, and where all is well both sides hold the same bytes. A failing run is shrunk to the
// shortest sequence of its steps that still fails the same check.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace filespanel::livehost {

struct ModelRunOptions {
  std::string libraryPath;
  std::filesystem::path appletDirectory;
  std::filesystem::path localConfigPath;
  std::filesystem::path workFolder;  // each run's state folder is made below it
  std::chrono::milliseconds quietTimeout{std::chrono::seconds(20)};
  int maxShrinkRuns = 40;  // replays the shrinking may spend
  bool keepState = false;  // leaves each run's state folder (its host.log) for a look afterwards
};

enum class StepKind {
  kWriteLocal,
  kWriteCloud,
  kChangeLocal,
  kChangeCloud,
  kRemoveLocal,
  kRemoveCloud,
  kRenameLocal,
  kRenameCloud,
  kPause,
  kResume,
  kOffline,
  kOnline,
  kQuotaLow,
  kQuotaHigh,
  kEngineStop,
  kEngineStart,
  kUiQuit,
  kUiStart,
  kPanelClose,
  kPanelOpen,
  kHoldOpen,
  kCloseHeld,
  kUnreadable,
  kReadableAgain,
  kRestart,
  kSignOutAndIn,
  kErrorList,
  kMoveFolders,
  kSignInOther,
  kHeldTransfer,
  kStartSync,
};

struct Step {
  StepKind kind = StepKind::kWriteLocal;
  int file = 0;      // which of a few file names the step works on
  uint32_t tag = 0;  // makes the written bytes differ from step to step
};

// The same seed gives the same steps.
std::vector<Step> generateSteps(uint64_t seed, int count);
std::string describe(const Step& step);
// Steps as one word each ("write-local:2:7,offline:0:0,..."; the file and the version may be
// left out), and back; nothing when a word names no step.
std::string encode(const std::vector<Step>& steps);
std::optional<std::vector<Step>> decode(const std::string& text);

struct ModelRunResult {
  bool passed = true;
  int stepsRun = 0;   // steps done, the failing one included
  std::string check;  // the name of the check that failed ("view", "files", ...)
  std::string expected, shown;
};

// Plays `steps` on a fresh live host in a fresh state folder, checking after each; stops at the
// first failure. `out` gets a line per step (may be null).
ModelRunResult runSteps(const std::vector<Step>& steps, const ModelRunOptions& options,
                        std::ostream* out);

// The shortest sequence found by removing steps from `steps` that still fails `failure`'s check
// with the same expectation.
std::vector<Step> shrinkSteps(const std::vector<Step>& steps, const ModelRunResult& failure,
                              const ModelRunOptions& options, std::ostream& out);

// The soak: seeded runs until `steps` steps were played; a fault ends a run (it is shrunk and
// printed with its seed) and the next run starts afresh with the next seed. Prints steps per
// minute and the longest run without a fault. 0 when no run failed.
int soak(uint64_t seed, int steps, bool shrink, const ModelRunOptions& options, std::ostream& out);

}  // namespace filespanel::livehost
