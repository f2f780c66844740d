/*
 * Keeps one flag under mutex_: set() raises it and wakes one waiter, wait() lowers it, so several
 * sets before a wait count as one.
 */
#include "foundation/auto_reset_event.h"

namespace filespanel {

void AutoResetEvent::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  signalled_.notify_one();
}

void AutoResetEvent::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool AutoResetEvent::wait(Milliseconds bound) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool signalled = Clock::waitFor(signalled_, lock, bound, [this] { return set_; });
  set_ = false;
  return signalled;
}

}  // namespace filespanel
