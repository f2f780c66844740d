// An auto-reset event: set() lets exactly one wait() through (or the next one, when nobody waits)
// and the event then returns to "not signalled". Waits are bounded through Clock. Built on a
// mutex and a condition variable. Shared between threads: all public functions lock mutex_.
#pragma once

#include <condition_variable>
#include <mutex>

#include "foundation/clock.h"

namespace filespanel {

class AutoResetEvent {
 public:
  void set();
  void reset();
  // True when the event was signalled within `bound` (nominal); the signal is consumed. The event
  // is left not signalled either way.
  bool wait(Milliseconds bound);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool set_ = false;  // guarded by mutex_ (std::mutex so the condition variable can use it)
};

}  // namespace filespanel
