// Hands a folder or an address to the desktop's opener program: FILESPANEL_OPENER when set, else
// "xdg-open". The program is started directly with posix_spawn and the text as its only argument
// (no shell, so nothing in the text is interpreted), with the descriptors above stderr closed.
// On Windows the shell's "open" verb takes the text, or FILESPANEL_OPENER when set, started with
// the text as its one quoted argument.
#pragma once

#include <string>

namespace filespanel {

// True when the opener started and did not report a failure (a non-zero exit) within a short
// bound; an opener still running after the bound counts as started. Tag "FileUtils".
bool launchOpener(const std::string& argument);

}  // namespace filespanel
