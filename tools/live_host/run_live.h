// The live mode of filespanel-host: parses the command line, keeps the plug-in's files under the
// state folder, starts a LiveHost and runs the line commands read from standard input until
// "quit" or the end of input.
#pragma once

namespace filespanel::livehost {

int runLiveHost(int argc, char** argv);

}  // namespace filespanel::livehost
