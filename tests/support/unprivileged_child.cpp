/*
 * Runs a test body in a forked child and brings its failed checks back as text through a pipe.
 * runUnprivileged() wraps the body in a step that drops root and leaves the rest to runInChild().
 * handToUnprivileged() has to run earlier, in the parent, while it still has root.
 */
#include "unprivileged_child.h"

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace filespanel::testing {

std::string runUnprivileged(const std::function<void(ChildChecks&)>& body) {
  return runInChild([&body](ChildChecks& checks) {
    // The user id goes last, since without root the process could no longer change its groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 ||
                           setuid(kUnprivilegedId) != 0)) {
      checks.expect(false, "could not drop root");
      return;
    }
    // Dropping root makes the process undumpable, which hides its own /proc entries from it.
    prctl(PR_SET_DUMPABLE, 1);
    body(checks);
  });
}

std::string runInChild(const std::function<void(ChildChecks&)>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    ChildChecks checks;
    body(checks);
    const std::string& text = checks.failures();
    size_t done = 0;
    while (done < text.size()) {
      // A write to a pipe may take only part of the text, so the loop continues from what was
      // accepted.
      const ssize_t wrote = ::write(channel[1], text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    // Skips the exit handlers and static destructors inherited from the test process.
    _exit(0);
  }
  ::close(channel[1]);
  // Reading comes before waiting, because a child with more text than the pipe holds would block
  // and never exit.
  std::string failures;
  char piece[512];
  ssize_t got;
  while ((got = ::read(channel[0], piece, sizeof piece)) > 0) failures.append(piece, got);
  ::close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // This is the raw wait status: a child killed by signal 9 gives 9, and exit code 1 gives 256.
    failures += "child ended abnormally, status " + std::to_string(status) + "\n";
  }
  return failures;
}

void handToUnprivileged(const std::filesystem::path& home, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  if (geteuid() != 0) return;
  if (chown(folder.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) {
    throw std::runtime_error("chown failed");
  }
  for (auto at = folder.parent_path(); !at.empty(); at = at.parent_path()) {
    struct stat info {};
    // Adds search permission only: 0700 becomes 0701, so the account can pass through but not
    // list.
    if (stat(at.c_str(), &info) == 0) chmod(at.c_str(), (info.st_mode & 07777) | S_IXOTH);
    if (at == home || at == at.root_path()) break;
  }
}

}  // namespace filespanel::testing
