// Tells when another thread of this process is asleep in the kernel on a futex, that is waiting
// on a mutex or a condition variable. A test that must act while a thread waits (signal an event
// it waits for, close a store while an operation waits on its lock) waits for this, with a
// deadline, instead of sleeping and guessing that the thread got there.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace filespanel::testing {

// The kernel's id of the calling thread, to hand to the thread that watches it.
inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True when thread `tid` sleeps and, where the kernel shows it, the call it sleeps in is futex.
// Id 0 (not published yet) is never blocked.
inline bool isBlockedOnFutex(pid_t tid) {
  if (tid <= 0) return false;
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream statFile(task + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The state follows the command name, which is in parentheses and may hold spaces.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') {
    return false;
  }
  std::ifstream syscallFile(task + "/syscall");
  long number = -1;
  if (!(syscallFile >> number)) return true;  // not shown: the sleeping state is all we know
  return number == SYS_futex;
}

// Waits until the thread whose id `tid` holds (0 until the thread publishes it) is blocked on a
// futex; false when `deadline` passed first.
inline bool waitUntilBlockedOnFutex(const std::atomic<pid_t>& tid,
                                    std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!isBlockedOnFutex(tid.load())) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace filespanel::testing
