#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/log_sink.h"
#include "foundation/oobe_events.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using std::chrono::steady_clock;
using testing::RecordingHost;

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
  std::thread waiter([&] { result = WaitforEvent(event); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto start = steady_clock::now();
  SetEvnt(event);
  waiter.join();
  EXPECT_EQ(result.load(), kEventSignalled);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(10));
  DestroyEvent(event);
}

TEST(EventsConcurrencyTest, OneSignalReleasesExactlyOneOfTwoWaiters) {
  ScopedClockScale fast(0.01);  // 200 ms bound
  OOBE_Event_t* event = CreateEvnt();
  ASSERT_NE(event, nullptr);
  std::atomic<int> signalled{0}, timedOut{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back(
        [&] { (WaitforEvent(event) == kEventSignalled ? signalled : timedOut)++; });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SetEvnt(event);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(signalled.load(), 1);
  EXPECT_EQ(timedOut.load(), 1);
  DestroyEvent(event);
}

}  // namespace
}  // namespace filespanel
