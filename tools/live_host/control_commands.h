// The live host's line commands: what a person types on standard input, or a script pipes in,
// one command a line ("signin ada", "ui init", "click HandleMessagesFromUI data.xml", "quit").
// commandHelp() lists them; the README repeats the list.
#pragma once

#include <string>

#include "live_host.h"

namespace filespanel::livehost {

struct CommandOutcome {
  bool ok = true;
  bool quit = false;
  std::string text;  // what to print: "ok", an error, or what was asked for
};

CommandOutcome runCommand(LiveHost& host, const std::string& line);
std::string commandHelp();

}  // namespace filespanel::livehost
