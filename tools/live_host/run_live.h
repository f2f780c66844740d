// The live mode of filespanel-host: parses the command line, keeps the plug-in's files under the
// state folder, starts a LiveHost and runs the line commands read from standard input until
// "quit" or the end of input.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace filespanel::livehost {

class LiveHost;

// A part a program adds to the live mode: its switch, its line of usage, and what it starts once
// the host runs. What start returns is kept until just before the host stops; null means it could
// not start, and the live mode ends.
struct LiveAddOn {
  std::string flag;
  std::string usage;
  std::function<std::shared_ptr<void>(LiveHost&)> start;
};

int runLiveHost(int argc, char** argv, const std::vector<LiveAddOn>& addOns = {});

// Points HOME, the XDG folders and the program files folder into the state folder, making them.
void keepFilesUnder(const std::filesystem::path& state);

}  // namespace filespanel::livehost
