/*
 * Checks that nominal durations are scaled before any real waiting, that a hook can stand in for
 * sleeping, and that a condition wait ends by its condition or its bound. Scale and hook are
 * static state shared by the tests, so each test puts back what it changes.
 */
#include "foundation/clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace filespanel {
namespace {

using std::chrono::steady_clock;

TEST(ClockTest, TheScaleShrinksSleepsAndBoundsAndIsRestored) {
  {
    ScopedClockScale fast(0.001);
    // 20000 ms times 0.001 is 20 ms.
    EXPECT_EQ(Clock::realDuration(Milliseconds(20000)), std::chrono::milliseconds(20));
    const auto start = steady_clock::now();
    Clock::sleepFor(Milliseconds(20000));
    const auto took = steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(20));
    EXPECT_LT(took, std::chrono::seconds(5));
  }
  EXPECT_EQ(Clock::scale(), 1.0);
  EXPECT_EQ(Clock::realDuration(Milliseconds(1500)), std::chrono::milliseconds(1500));
  // A negative duration becomes zero instead of a negative wait.
  EXPECT_EQ(Clock::realDuration(Milliseconds(-5)), std::chrono::microseconds(0));
}

TEST(ClockTest, ASleepHookReplacesTheSleepsWithTheirNominalDurations) {
  std::vector<Milliseconds> asked;
  Clock::setSleepHookForTesting([&](Milliseconds nominal) { asked.push_back(nominal); });
  const auto start = steady_clock::now();
  Clock::sleepFor(Milliseconds(1000));
  Clock::sleepFor(Milliseconds(2000));
  Clock::setSleepHookForTesting(nullptr);
  // Really sleeping would take three seconds, so this shows the hook replaced both sleeps.
  EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(asked, (std::vector<Milliseconds>{Milliseconds(1000), Milliseconds(2000)}));
}

TEST(ClockConcurrencyTest, AWaitEndsWhenTheConditionHoldsAndTimesOutOtherwise) {
  ScopedClockScale fast(0.001);
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Nothing sets `ready` yet, so the scaled bound of 20 ms ends this wait.
    EXPECT_FALSE(Clock::waitFor(changed, lock, Milliseconds(20000), [&] { return ready; }));
  }
  // The real bound is far longer than the test may take, so only the condition can end it.
  Clock::setScaleForTesting(1.0);
  std::thread setter([&] {
    std::lock_guard<std::mutex> lock(mutex);
    ready = true;
    changed.notify_all();
  });
  const auto start = steady_clock::now();
  {
    // If the setter ran first, the condition already holds and the wait returns without needing a
    // notification.
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(Clock::waitFor(changed, lock, Milliseconds(60000), [&] { return ready; }));
  }
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(30));
  setter.join();
}

}  // namespace
}  // namespace filespanel
