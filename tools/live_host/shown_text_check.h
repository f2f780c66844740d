// The check that every text the live host's peers were asked to show a person reads whole: the
// panel UI's messages and the container's status bars, alerts, list alerts and tray
// notifications. A text fails when it still holds a marker ("@#<name>@#"), a bare "#" that
// stood for a name or a count, or one of a unit in the plural ("1 minutes", "1 files").
// The scripted session fails on the first such text, and the browser tests on any the live
// host reports.
#pragma once

#include <string>
#include <vector>

#include "event_log.h"

namespace filespanel::livehost {

// What is wrong with `text`, or empty when it reads whole.
std::string wrongInText(const std::u16string& text);
// One line per wrong text that `event` shows a person: its category, name, fault and text.
// Events of other categories, and the click contexts that only travel back, are not read.
std::vector<std::string> wrongShownTexts(const HostEvent& event);

}  // namespace filespanel::livehost
