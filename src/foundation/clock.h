// The one clock behind every sleep and timed wait of the system.
//
// Production code sleeps and waits through Clock only, with the nominal durations it means (a
// one-second poll, a 20-second bound). Tests shrink every nominal duration by a scale factor, or
// replace sleeps with a hook of their own, so that multi-second waits run in milliseconds. A wait
// with a condition still ends as soon as the condition holds; only its upper bound is scaled.
// Thread-safe.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace filespanel {

using Milliseconds = std::chrono::milliseconds;

class Clock {
 public:
  // The real time that `nominal` lasts under the current scale.
  static std::chrono::microseconds realDuration(Milliseconds nominal);

  // Sleeps the calling thread for `nominal` (scaled), or calls the sleep hook instead.
  static void sleepFor(Milliseconds nominal);

  // Waits on `condition` with `lock` held until `ready()` holds or the (scaled) bound passes.
  // Answers `ready()` as last seen. Works with std::condition_variable and its unique_lock, and
  // with std::condition_variable_any and any lockable.
  template <typename Condition, typename Lock, typename Ready>
  static bool waitFor(Condition& condition, Lock& lock, Milliseconds bound, Ready ready) {
    return condition.wait_for(lock, realDuration(bound), std::move(ready));
  }

  // The same bound given as `rounds` rounds of `round`. It wakes as soon as `ready()` holds after
  // a notify; under a sleep hook each round is one call of the hook with `lock` released, so a
  // test that counts or drives the rounds still sees them.
  template <typename Condition, typename Lock, typename Ready>
  static bool waitInRounds(Condition& condition, Lock& lock, Milliseconds round, int rounds,
                           Ready ready) {
    if (!hasSleepHook()) return waitFor(condition, lock, round * rounds, std::move(ready));
    for (int i = 0; i < rounds && !ready(); ++i) {
      lock.unlock();
      sleepFor(round);
      lock.lock();
    }
    return ready();
  }

  // Test hooks. A factor of 1 is real time; 0.001 makes 20 s last 20 ms.
  static void setScaleForTesting(double factor);
  static double scale();
  // When set, sleepFor() calls the hook with the nominal duration and does not sleep.
  using SleepHook = std::function<void(Milliseconds)>;
  static void setSleepHookForTesting(SleepHook hook);
  static bool hasSleepHook();
};

// Sets the clock's scale for one scope (one test) and restores real time after.
class ScopedClockScale {
 public:
  explicit ScopedClockScale(double factor) : previous_(Clock::scale()) {
    Clock::setScaleForTesting(factor);
  }
  ~ScopedClockScale() { Clock::setScaleForTesting(previous_); }
  ScopedClockScale(const ScopedClockScale&) = delete;
  ScopedClockScale& operator=(const ScopedClockScale&) = delete;

 private:
  double previous_;
};

}  // namespace filespanel
