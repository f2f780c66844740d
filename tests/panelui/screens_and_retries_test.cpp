// The global error screen and the no-network retries through the exported functions: the screen
// stays pending for a UI that starts later, its retry runs the sign-in again, and "continue
// offline" waits for the network on one host thread at most, until it returns or the user signs
// out.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "event_counter.h"
#include "panel_ui_fixture.h"
#include "panelui/no_network_retries.h"

namespace filespanel {
namespace {

using ScreensTest = PanelUiTest;

TEST_F(ScreensTest, AFailedSignInShowsTheGlobalErrorScreenUntilTheUserRetries) {
  preferences().showTrayNotifications = true;
  // The container has no user profile to give, so the sign-in cannot set the panel up.
  features().signIn.runSignInTasks();
  EXPECT_TRUE(host.hasLogContaining(u"User profile is empty"));
  // No UI runs yet: the container is asked to start one, which then shows the screen.
  EXPECT_TRUE(host.sentNamed(u"ShowGlobalErrorScreen").empty());
  EXPECT_EQ(host.sentNamed(u"LaunchUIIfNotRunning").size(), 1u);
  auto trays = host.sentNamed(u"ShowTrayNotification");
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(valueOf(trays[0].data, u"//onActionMessage"), u"FilesGlobalErrorNotificationclicked");

  host.clear();
  ASSERT_EQ(startUi(), u"Success");
  auto screens = host.sentNamed(u"ShowGlobalErrorScreen");
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(valueOf(screens[0].data, u"/message/data"), u"Initialization Error");

  host.clear();
  EXPECT_EQ(host.deliver(u"GlobalErrorRetryClicked", u"").text, u"Success");
  EXPECT_EQ(host.sentNamed(u"GetUserProfileXml").size(), 1u);
  // The sign-in failed again, so the screen is up again, now on the running UI.
  EXPECT_EQ(host.sentNamed(u"ShowGlobalErrorScreen").size(), 1u);
  bool retryCounted = false;
  for (const auto& m : host.sentNamed(u"hubc.analytics.qtr.sendEvent")) {
    retryCounted |= valueOf(m.data, u"//eventCode") == u"HUBC_FILES_GLOBAL_ERROR_RETRY";
  }
  EXPECT_TRUE(retryCounted);
}

TEST_F(ScreensTest, SigningOutEndsAPendingGlobalErrorScreen) {
  features().globalError.show();
  EXPECT_EQ(host.deliver(u"SigningOut", u"").text, u"Success");
  host.clear();
  ASSERT_EQ(startUi(), u"Success");
  EXPECT_TRUE(host.sentNamed(u"ShowGlobalErrorScreen").empty());
}

TEST(NetworkCheckWait, StartsAtOneSecondAndDoublesUpToThirtyTwo) {
  std::vector<int64_t> waits;
  Milliseconds wait = kFirstNetworkCheckWait;
  for (int i = 0; i < 8; ++i) {
    waits.push_back(wait.count());
    wait = nextNetworkCheckWait(wait);
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 32000, 32000}));
}

class NoNetworkTest : public PanelUiTest {
 protected:
  void SetUp() override {
    PanelUiTest::SetUp();
    jobs().setJobState(kPublic, kJobPaused);
    jobs().addFailedEnable(kFailedConnectivity, kPublic);
    host.setResponder([this](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
      if (m.name != u"IsOnline") return std::nullopt;
      checks.add();
      return checks.count() > offlineChecks.load() ? u"true" : u"false";
    });
  }
  size_t enables() { return host.sentNamed(u"sync.in.request.job.enable").size(); }

  ScopedClockScale fast{0.001};
  testing::EventCounter checks;
  std::atomic<int64_t> offlineChecks{0};
};

TEST_F(NoNetworkTest, RetryTurnsOnTheJobsThatLostTheNetworkOnce) {
  EXPECT_EQ(host.deliver(u"FILES_NO_NETWORK_ERROR_RETRY", u"").text, u"Success");
  EXPECT_EQ(enables(), 1u);
  EXPECT_FALSE(jobs().isFailedEnable(kFailedConnectivity, kPublic));
  EXPECT_EQ(host.deliver(u"FILES_NO_NETWORK_ERROR_RETRY", u"").text, u"Success");
  EXPECT_EQ(enables(), 1u);
}

// The user's pause after the failed enable is the newer choice: the network coming back does not
// resume the cloud.
TEST_F(NoNetworkTest, RetryLeavesACloudTheUserPausedSincePaused) {
  lifecycle().turnSyncOff(SyncOffKind::kPause, u"Files", kPublic, JobMemory::kKeep);
  ASSERT_EQ(preferences().syncPreference(kPublic), kJobPaused);
  host.clear();
  EXPECT_EQ(host.deliver(u"FILES_NO_NETWORK_ERROR_RETRY", u"").text, u"Success");
  EXPECT_EQ(enables(), 0u);
  EXPECT_EQ(preferences().syncPreference(kPublic), kJobPaused);
}

TEST_F(NoNetworkTest, ContinueOfflineChecksUntilTheNetworkIsBackThenRetries) {
  offlineChecks = 3;
  EXPECT_EQ(host.deliver(u"FILES_NO_NETWORK_ERROR_RETRYCancel", u"").text, u"Success");
  EXPECT_EQ(checks.count(), 4);
  EXPECT_EQ(enables(), 1u);
}

TEST_F(NoNetworkTest, OneThreadAtMostWaitsAndSigningOutEndsTheWait) {
  offlineChecks = 1'000'000;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    host.deliver(u"FILES_NO_NETWORK_ERROR_RETRYCancel", u"");
    returned = true;
  });
  ASSERT_TRUE(checks.waitBeyond(2));
  // A second request while one waits answers at once and asks nothing.
  const int64_t seen = checks.count();
  EXPECT_EQ(host.deliver(u"FILES_NO_NETWORK_ERROR_RETRYCancel", u"").text, u"Success");
  EXPECT_FALSE(returned.load());
  EXPECT_LE(checks.count(), seen + 1);  // only the waiter's own next check may have come
  EXPECT_EQ(host.deliver(u"SigningOut", u"").text, u"Success");
  waiter.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(enables(), 0u);
}

}  // namespace
}  // namespace filespanel
