/*
 * Turns the command line into host options, starts the host, and then either plays the scenario or
 * serves typed commands until "quit" or the end of input. The environment is redirected before the
 * host is built, and the add-ons are released before it stops, since they were given a reference
 * to it. The result is the process's exit code: 2 for a command line that cannot be understood, 1
 * when something fails to start or the scenario fails, 0 otherwise.
 */
#include "run_live.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cloud_session.h"
#include "control_commands.h"
#include "live_host.h"
#include "log_format.h"
#include "scenario.h"

#ifndef FILESPANEL_DEFAULT_APPLET_DIR
// A relative path, looked up from the working directory unless the build defines another one.
#define FILESPANEL_DEFAULT_APPLET_DIR "resources/FilesPanel_BL"
#endif

namespace filespanel::livehost {
namespace {

constexpr const char* kUsage =
    "usage: filespanel-host --live [--state DIR] [--library PATH] [--applet-dir DIR]\n"
    "                       [--local-config FILE] [--threads N] [--reentrant] [--no-grant]\n"
    "                       [--no-ui-launch] [--keep-env] [--verbose] [--scan-ms N]\n"
    "                       [--engine mirror|syncthing]\n"
    "                       [--sign-in USER | --scenario]\n"
    "  --sign-in USER  signs USER in with the public cloud and two private clouds and prints\n"
    "                  where the sync folders and the cloud folders are\n"
    "  --engine E      the sync engine: the mirror stand-in (default) or syncthing, daemons of\n"
    "                  its own under the state folder\n"
    "  --scenario      plays a whole session without a person and checks what the panel shows;\n"
    "                  exits non-zero when it shows something else\n";

// Resolves against the program's own folder, so the working directory does not matter: for
// /opt/x/bin/filespanel-host, "../lib/a.so" becomes /opt/x/bin/../lib/a.so. When the link cannot
// be read, the relative path comes back unchanged.
std::string besideExecutable(const std::string& relative) {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so one byte is held back for the one added below.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return relative;
  self[n] = '\0';
  return std::filesystem::path(self).parent_path() / relative;
}

}  // namespace

// The plug-in keeps its store, the engine's seed database and the sync folders under HOME and
// the XDG folders, and looks for the installer's product database under the program files
// folder; the live host points them into the state folder so a person's own and the machine's
// stay untouched and a restart finds them again.
void keepFilesUnder(const std::filesystem::path& state) {
  const std::pair<const char*, const char*> kFolders[] = {{"HOME", "home"},
                                                          {"XDG_DATA_HOME", "data"},
                                                          {"XDG_CONFIG_HOME", "config"},
                                                          {"FILESPANEL_PROGRAM_FILES", "programs"}};
  for (const auto& [variable, folder] : kFolders) {
    // Made absolute so that the variables keep their meaning if the working directory changes.
    const std::filesystem::path path = std::filesystem::absolute(state / folder);
    std::filesystem::create_directories(path);
    // Replaces a value that is already set. It changes the whole process, and setenv must not run
    // beside threads that read the environment, so this belongs before the host starts its
    // threads.
    setenv(variable, path.c_str(), 1);
  }
}

int runLiveHost(int argc, char** argv, const std::vector<LiveAddOn>& addOns) {
  LiveHostOptions options;
  options.libraryPath = besideExecutable("../lib/libfilespanel_bl.so");
  options.stateDirectory = "live-state";
  options.appletDirectory = FILESPANEL_DEFAULT_APPLET_DIR;
  options.console = true;
  bool keepEnvironment = false;
  bool scenario = false;
  std::string signInUser;
  std::vector<const LiveAddOn*> chosen;
  // A switch that needs a value is matched only when another word follows it. Given as the last
  // word, it falls through to the usage text and exit code 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--live") continue;
    if (arg == "--help") {
      std::cout << kUsage;
      for (const LiveAddOn& addOn : addOns) std::cout << addOn.usage << "\n";
      std::cout << "\ncommands on standard input:\n" << commandHelp();
      return 0;
    }
    if (arg == "--state" && hasValue) {
      options.stateDirectory = argv[++i];
    } else if (arg == "--library" && hasValue) {
      options.libraryPath = argv[++i];
    } else if (arg == "--applet-dir" && hasValue) {
      options.appletDirectory = argv[++i];
    } else if (arg == "--local-config" && hasValue) {
      options.localConfigPath = std::filesystem::absolute(argv[++i]);
    } else if (arg == "--threads" && hasValue) {
      // atoi gives 0 for a word that is no number, and the lower bound turns that into one thread.
      // The bound is applied before the cast, because a negative number cast to unsigned would
      // become a huge count.
      options.threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else if (arg == "--reentrant") {
      options.reentrantEngineAnswers = true;
    } else if (arg == "--no-grant") {
      options.grantOnSignIn = false;
    } else if (arg == "--no-ui-launch") {
      options.launchUiOnRequest = false;
    } else if (arg == "--keep-env") {
      keepEnvironment = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--scan-ms" && hasValue) {
      // Scans no more often than every 10 ms: "--scan-ms 3" gives 10.
      options.engineScanPeriod = std::chrono::milliseconds(std::max(10, std::atoi(argv[++i])));
    } else if (arg == "--engine" && hasValue &&
               (std::string(argv[i + 1]) == "mirror" || std::string(argv[i + 1]) == "syncthing")) {
      // The value was already checked in the condition, so a misspelt engine ends in the usage
      // text and does not quietly select the mirror.
      options.engine = std::string(argv[++i]) == "syncthing" ? LiveHostOptions::Engine::kSyncthing
                                                             : LiveHostOptions::Engine::kMirror;
    } else if (arg == "--sign-in" && hasValue) {
      signInUser = argv[++i];
    } else if (arg == "--scenario") {
      scenario = true;
    } else if (auto addOn = std::find_if(addOns.begin(), addOns.end(),
                                         [&](const LiveAddOn& a) { return a.flag == arg; });
               addOn != addOns.end()) {
      // Add-ons are looked up after the built-in switches, so a built-in switch wins over an
      // add-on of the same name. The pointer refers into the caller's list, which must stay
      // unchanged until the host has stopped.
      chosen.push_back(&*addOn);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(options.stateDirectory, ec);
  if (ec) {
    std::cerr << "cannot create " << options.stateDirectory << ": " << ec.message() << "\n";
    return 1;
  }
  // Done once the state folder exists and before the host is built, so that whatever the host
  // loads finds the redirected folders.
  if (!keepEnvironment) keepFilesUnder(options.stateDirectory);
  // The scenario prints what the panel shows after each step; the traffic goes to the log only.
  if (scenario) options.console = options.verbose;

  LiveHost host(options);
  std::string error;
  if (!host.start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  // Daemons take a few seconds to start and meet their cloud device; a session begins after.
  if ((scenario || !signInUser.empty()) && !host.engine().waitUntilReady(std::chrono::minutes(3))) {
    std::cerr << "the sync engine did not get ready (see the log)\n";
  }
  // This path returns before the add-ons start and before standard input is read, so --sign-in and
  // add-on switches have no effect together with --scenario.
  if (scenario) {
    ScenarioOptions played;
    played.workFolder = options.stateDirectory;
    // Syncthing's watcher and transfers take longer than the mirror's short scans.
    if (options.engine == LiveHostOptions::Engine::kSyncthing) {
      played.stepTimeout = std::chrono::seconds(60);
    }
    const int result = playScenario(host, played, std::cout);
    host.stop();
    return result;
  }
  std::cout << "live host ready: state in " << options.stateDirectory.string() << ", log in "
            << (options.stateDirectory / "host.log").string() << "; type \"help\" for the commands"
            << std::endl;
  // Holds what the add-ons returned for as long as the command loop runs.
  std::vector<std::shared_ptr<void>> started;
  for (const LiveAddOn* addOn : chosen) {
    started.push_back(addOn->start(host));
    if (!started.back()) {
      // An add-on that cannot start ends the run, and those started before it are released while
      // the host still runs.
      started.clear();
      host.stop();
      return 1;
    }
  }
  if (!signInUser.empty() && !startDemoSession(host, standin::fromUtf8(signInUser), std::cout)) {
    started.clear();
    host.stop();
    return 1;
  }
  std::string line;
  // The end of input ends the loop just as "quit" does, so a script may simply close its pipe.
  while (std::getline(std::cin, line)) {
    const CommandOutcome outcome = runCommand(host, line);
    if (!outcome.text.empty()) std::cout << outcome.text << std::endl;
    if (outcome.quit) break;
  }
  started.clear();
  host.stop();
  std::cout << "live host stopped" << std::endl;
  return 0;
}

}  // namespace filespanel::livehost
