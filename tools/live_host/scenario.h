// A whole session played without a person, against a started live host with nobody signed in:
// sign-in with the public cloud and two private clouds, a file added on each side, a transfer
// with its time left, pause and resume, an offline spell, two files that cannot sync and their
// error list, quota nearly full, a cloud over its limit, the engine stopped and started again,
// the sync folders moved through the file-open dialog and the confirmation alert, sign-out.
// After each step it prints what the panel shows (the UI's view, status and quota texts; the
// container's status bar, icon, alerts and tray) and checks it; the first step that shows
// something else, or any text shown to a person that holds a marker, a bare "#" or "1 minutes"
// (shown_text_check.h), ends the session with what was expected and what was shown.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>

#include "live_host.h"

namespace filespanel::livehost {

struct ScenarioOptions {
  std::filesystem::path workFolder;  // where the new location of the sync folders is made
  std::chrono::milliseconds stepTimeout{std::chrono::seconds(15)};
};

// 0 when every step showed what was expected, 1 otherwise.
int playScenario(LiveHost& host, const ScenarioOptions& options, std::ostream& out);

}  // namespace filespanel::livehost
