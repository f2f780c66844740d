/*
 * Checks the search that tells which program holds which file below a folder, and the runner that
 * puts a time bound on each step. For the search, helper processes keep a file open or mapped, and
 * the report is looked up by the file's real path. Each helper must hold its file before the
 * search starts, so forkMapping waits for its child's answer. The runner tests block one step on a
 * latch and check that the other steps still deliver. That latch is shared with the abandoned step
 * and released once the time is taken.
 */
#include "foundation/locking_processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "file_holder.h"
#include "foundation/bounded_watcher.h"
#include "latch.h"
#include "log_format.h"
#include "temp_home.h"
#include "unprivileged_child.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using testing::TempHome;

std::u16string u16(const fs::path& path) { return standin::fromUtf8(path.string()); }

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A child process that runs to the end of the test unless stopped first.
class Child {
 public:
  // Takes over the process: from here on the destructor kills and reaps it.
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() { stop(); }
  void stop() {
    // Covers a failed fork as well as a second stop. The check matters because kill with -1 would
    // signal every process this user may reach.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Once reaped, the number may be given to another process, so it is forgotten before the
    // destructor calls stop again.
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// Forks a copy of this test program that maps `file` and waits to be killed.
pid_t forkMapping(const fs::path& file) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(file.c_str(), O_RDONLY);
    void* mapped = fd >= 0 ? mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (fd >= 0) close(fd);  // only the mapping holds the file now
    const char byte = mapped == MAP_FAILED ? 'n' : 'y';
    // Sent only after the mapping exists and the descriptor is closed, so the parent never
    // searches while the file is still held in another way.
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  // Without this the parent would keep a writer open itself, and the read below would hang if the
  // child died without an answer.
  close(ready[1]);
  char byte = 0;
  const bool ok = read(ready[0], &byte, 1) == 1 && byte == 'y';
  close(ready[0]);
  if (!ok && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// The real path of a program found on PATH, as the kernel names a process's image.
fs::path programPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  // The comparison includes the size so that an empty last part is tried too. For "/usr/bin:/bin",
  // 13 characters long, the parts start at 0 and 9; then start becomes 14 and the loop ends.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate);
    start = end + 1;
  }
  return {};
}

// Also the image of a child made by forkMapping, because that child is forked without an exec.
fs::path selfImage() { return fs::read_symlink("/proc/self/exe"); }

TEST(LockingProcessesTest, AnOpenFileIsReportedWithTheProgramHoldingIt) {
  TempHome home;
  const fs::path folder = home.path() / "sync";
  const fs::path held = folder / "sub" / "-held 'file\"\nname";
  writeFile(held, "data");
  writeFile(home.path() / "sync-other" / "decoy", "x");  // same prefix, other folder
  testing::FileHolder holder(held);
  testing::FileHolder decoy(home.path() / "sync-other" / "decoy");

  // The folder the holder sits in is made unreadable: the search reads /proc, not the folder.
  chmod((folder / "sub").c_str(), 0);
  LockReport report;
  ASSERT_TRUE(findLockingProcesses(u16(folder), report));
  ASSERT_EQ(report.count(u16(held)), 1u);
  EXPECT_EQ(report[u16(held)], u16(programPath("sleep")));
  // Other entries may appear, but each must lie below the folder. The added separator is what
  // tells "sync/" from "sync-other".
  for (const auto& [path, image] : report) {
    EXPECT_EQ(path.rfind(u16(folder) + u"/", 0), 0u) << standin::toDisplayUtf8(path);
  }
}

TEST(LockingProcessesTest, AMappedFileIsReportedWithItsProcessImage) {
  TempHome home;
  const fs::path mapped = home.path() / "sync" / "lib\nmapped.so";
  writeFile(mapped, std::string(8192, 'x'));
  Child holder(forkMapping(mapped));
  LockReport report;
  ASSERT_TRUE(findLockingProcesses(home.u16(u"sync"), report));
  ASSERT_EQ(report.count(u16(mapped)), 1u);
  EXPECT_EQ(report[u16(mapped)], u16(selfImage()));
}

TEST(LockingProcessesTest, TheFolderIsMatchedInItsRealFormAndMustExist) {
  TempHome home;
  const fs::path held = home.path() / "real" / "file";
  writeFile(held, "x");
  fs::create_directory_symlink(home.path() / "real", home.path() / "alias");
  testing::FileHolder holder(held);
  LockReport report;
  // The search is given the link, yet the report is expected to name the file by its path below
  // "real".
  ASSERT_TRUE(findLockingProcesses(home.u16(u"alias"), report));
  EXPECT_EQ(report.count(u16(held)), 1u);
  LockReport none;
  EXPECT_FALSE(findLockingProcesses(home.u16(u"missing"), none));
  EXPECT_FALSE(findLockingProcesses(u"", none));
  EXPECT_TRUE(none.empty());
}

TEST(LockingProcessesTest, ProcessesThatCannotBeInspectedAreSkipped) {
  TempHome home;
  const fs::path folder = home.path() / "shared";
  testing::handToUnprivileged(home.path(), folder);
  const fs::path rootsFile = folder / "held-by-root";
  writeFile(rootsFile, "x");
  testing::FileHolder holder(rootsFile);
  // Only when the test runs as root does the holder belong to another user than the child;
  // otherwise the child may inspect it and nothing is claimed about its file.
  const bool asRoot = geteuid() == 0;
  const std::string failures = testing::runUnprivileged([&](testing::ChildChecks& check) {
    // This process holds a file of its own, which it may inspect.
    const fs::path own = folder / "held-by-me";
    writeFile(own, "x");
    const int fd = open(own.c_str(), O_RDONLY);
    LockReport report;
    check.expect(findLockingProcesses(u16(folder), report), "search ran to its end");
    check.expect(report.count(u16(own)) == 1, "own file reported");
    if (asRoot) check.expect(report.count(u16(rootsFile)) == 0, "root's process skipped");
    close(fd);
  });
  EXPECT_EQ(failures, "");
}

TEST(WatcherConcurrencyTest, AStepThatHangsCostsTheBoundAndTheRestStillRun) {
  // Shared, because the abandoned step outlives this test's frame.
  auto held = std::make_shared<testing::Latch>();
  const auto start = steady_clock::now();
  const auto results = BoundedWatcher<int>::runEach(
      5,
      [held](size_t index) {
        if (index == 2) held->enterAndWait();
        return static_cast<int>(index) * 10;
      },
      Milliseconds(250), Milliseconds(1000));
  const auto took = steady_clock::now() - start;
  held->release();  // let the abandoned watcher end
  ASSERT_EQ(results.size(), 5u);
  EXPECT_FALSE(results[2].has_value());
  // Results keep the index of their step, so 0, 10, 30 and 40 stay in place around the empty slot
  // 2.
  for (size_t i : {0u, 1u, 3u, 4u}) {
    ASSERT_TRUE(results[i].has_value()) << i;
    EXPECT_EQ(*results[i], static_cast<int>(i) * 10);
  }
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(WatcherConcurrencyTest, TheBoundGoesThroughTheClock) {
  ScopedClockScale fast(0.1);  // the 2-second bound lasts 200 ms
  // Shared, because the abandoned step outlives this test's frame.
  auto held = std::make_shared<testing::Latch>();
  const auto start = steady_clock::now();
  const auto results = BoundedWatcher<int>::runEach(
      3,
      [held](size_t index) {
        if (index == 0) held->enterAndWait();
        return 1;
      },
      Milliseconds(2000), Milliseconds(1000));
  const auto took = steady_clock::now() - start;
  held->release();  // let the abandoned watcher end
  // The limit lies between the scaled bound of 200 ms and the nominal 2000 ms, so a runner that
  // ignored the clock scale would fail here.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_FALSE(results[0].has_value());
  EXPECT_TRUE(results[1].has_value() && results[2].has_value());
}

}  // namespace
}  // namespace filespanel
