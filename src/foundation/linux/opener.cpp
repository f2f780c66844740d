#include "foundation/opener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "foundation/clock.h"
#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"
#include "foundation/mutex.h"

extern char** environ;

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";
constexpr Milliseconds kExitBound{3000};
constexpr Milliseconds kExitPoll{10};

// Openers that outlived the bound; reaped on later launches so they do not stay zombies.
Mutex g_strayMutex;
std::vector<pid_t> g_strays GUARDED_BY(g_strayMutex);

void reapStrays() {
  MutexLock lock(g_strayMutex);
  std::erase_if(g_strays, [](pid_t pid) {
    int status = 0;
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    return result == pid || (result < 0 && errno == ECHILD);
  });
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    // The host's own descriptors stay with the host; the opener starts with a clean signal state.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

bool launchOpener(const std::string& argument) {
  reapStrays();
  const char* configured = std::getenv("FILESPANEL_OPENER");
  const std::string program = configured && *configured ? configured : "xdg-open";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};
  SpawnSetup setup;
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                 argv.data(), environ);
  if (error != 0) {
    logUtility(kLogError, kTag, u"Failed to start the opener '%s'. Error: %d", displayPath(program),
               error);
    return false;
  }
  const auto rounds = kExitBound / kExitPoll;
  for (int64_t round = 0; round < rounds; ++round) {
    int status = 0;
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      logUtility(kLogError, kTag, u"The opener '%s' failed. Status: %d", displayPath(program),
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      return false;
    }
    if (result < 0) return true;  // reaped elsewhere (the host's own child handling)
    Clock::sleepFor(kExitPoll);
  }
  MutexLock lock(g_strayMutex);
  g_strays.push_back(pid);
  return true;
}

}  // namespace filespanel
