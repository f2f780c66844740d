#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "blocked_thread.h"
#include "foundation/log_sink.h"
#include "foundation/oobe_events.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using std::chrono::steady_clock;
using testing::currentThreadId;
using testing::RecordingHost;
using testing::waitUntilBlockedOnFutex;

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override { setUtilityLogSink(RecordingHost::logCallback()); }
  void TearDown() override { setUtilityLogSink(nullptr); }
  RecordingHost host_;
  // 20 s of nominal wait last 20 ms.
  ScopedClockScale fast_{0.001};
};

TEST_F(EventsTest, ASignalLetsOneWaitThroughAndTheNextTimesOut) {
  OOBE_Event_t* event = CreateEvnt();
  ASSERT_NE(event, nullptr);
  SetEvnt(event);
  SetEvnt(event);  // an auto-reset event does not count signals
  EXPECT_EQ(WaitforEvent(event), kEventSignalled);
  const auto start = steady_clock::now();
  EXPECT_EQ(WaitforEvent(event), kEventTimedOut);
  // The bound is the 20-second one, scaled.
  EXPECT_GE(steady_clock::now() - start, std::chrono::milliseconds(19));
  EXPECT_EQ(DestroyEvent(event), 0);
}

TEST_F(EventsTest, ANewEventIsNotSignalled) {
  OOBE_Event_t* event = CreateEvnt();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitforEvent(event), kEventTimedOut);
  DestroyEvent(event);
}

TEST_F(EventsTest, NullEventsAreRefusedAndLogged) {
  SetEvnt(nullptr);
  EXPECT_EQ(WaitforEvent(nullptr), kEventWaitFailed);
  EXPECT_EQ(DestroyEvent(nullptr), -1);
  const auto logs = host_.logs();
  const std::u16string expected[] = {u"NULL OOBE_Event_t object passed in SetEvnt ",
                                     u"NULL OOBE_Event_t object passed in WaitforEvent ",
                                     u"NULL OOBE_Event_t object passed in DestroyEvent "};
  ASSERT_EQ(logs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(logs[i].line, expected[i]);
    EXPECT_EQ(logs[i].level, kLogError);
    EXPECT_EQ(logs[i].tag, u"OOBEEvents");
    EXPECT_EQ(logs[i].component, u"OOBEUtils");
  }
}

TEST(EventsConcurrencyTest, ASignalFromAnotherThreadEndsTheWait) {
  // Real time: a 20-second bound that only the signal can end within the test's time.
  OOBE_Event_t* event = CreateEvnt();
  ASSERT_NE(event, nullptr);
  std::atomic<int> result{-1};
  std::atomic<pid_t> waiterId{0};
  std::thread waiter([&] {
    waiterId = currentThreadId();
    result = WaitforEvent(event);
  });
  // The signal must find the waiter asleep in the wait, not be stored before it starts.
  const bool asleep = waitUntilBlockedOnFutex(waiterId);
  const auto start = steady_clock::now();
  SetEvnt(event);
  waiter.join();
  EXPECT_TRUE(asleep) << "the waiter did not get into its wait";
  EXPECT_EQ(result.load(), kEventSignalled);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
  DestroyEvent(event);
}

TEST(EventsConcurrencyTest, OneSignalReleasesExactlyOneOfTwoWaiters) {
  ScopedClockScale fast(0.025);  // a 500 ms bound, long enough to find both asleep in it
  OOBE_Event_t* event = CreateEvnt();
  ASSERT_NE(event, nullptr);
  std::atomic<int> signalled{0}, timedOut{0};
  std::atomic<pid_t> ids[2] = {0, 0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&, i] {
      ids[i] = currentThreadId();
      (WaitforEvent(event) == kEventSignalled ? signalled : timedOut)++;
    });
  }
  // Both wait before the one signal comes, so it has two waiters to choose from.
  for (auto& id : ids) EXPECT_TRUE(waitUntilBlockedOnFutex(id));
  SetEvnt(event);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(signalled.load(), 1);
  EXPECT_EQ(timedOut.load(), 1);
  DestroyEvent(event);
}

}  // namespace
}  // namespace filespanel
