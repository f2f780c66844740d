// The session on its own object graph, driven through its messages, with a counting listener
// beside the features' own and its sign-in tasks replaced by a counting fake.
#include "session/panel_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../controller/panel_features_probe.h"
#include "../sync/feature_host.h"
#include "foundation/clock.h"
#include "temp_home.h"

namespace filespanel {
namespace {

struct CountingListener : SessionListener {
  void userSignedOut() override { ++forgotten; }
  void reconnectingToEngine(const std::vector<std::u16string>&) override { ++resets; }
  void shuttingDown() override {
    closed += 1;
    endingsBeforeClose = endings.load();
  }
  void preparingSignIn(const std::vector<std::u16string>&) override { ++prepared; }
  void sessionEnding() override { ++endings; }
  std::atomic<int> forgotten{0}, resets{0}, closed{0}, prepared{0}, endings{0};
  std::atomic<int> endingsBeforeClose{-1};
};

struct CountingTasks : SignInTasks {
  void runSignInTasks() override { ++runs; }
  std::atomic<int> runs{0};
};

class PanelSessionTest : public ::testing::Test {
 protected:
  PanelSessionTest() : graph(fh.manager) {
    features.session.addListener(*listener);
    features.session.bindSignInTasks(tasks);
    features.session.registerMessages(fh.manager.handlers());
    features.links.connect();
    fh.host.clear();
  }
  PanelSession& session() { return features.session; }

  testing::TempHome home;
  FeatureHost fh;
  PanelFeatures graph;
  testing::PanelFeaturesProbe features{graph};
  std::unique_ptr<CountingListener> listener = std::make_unique<CountingListener>();
  std::shared_ptr<CountingTasks> tasks = std::make_shared<CountingTasks>();
};

TEST_F(PanelSessionTest, SignInSignOutAndShutdownReachTheListeners) {
  session().userSignedIn();
  EXPECT_TRUE(session().flags().isSignedIn.load());
  EXPECT_EQ(listener->prepared.load(), 1);
  EXPECT_EQ(fh.dispatch(u"SigningOut", u"").text, u"Success");
  EXPECT_EQ(listener->endings.load(), 1);
  EXPECT_EQ(fh.dispatch(u"SignedOut", u"").text, u"Success");
  EXPECT_FALSE(session().flags().isSignedIn.load());
  EXPECT_EQ(listener->forgotten.load(), 1);
  EXPECT_EQ(listener->closed.load(), 0);
  EXPECT_EQ(fh.dispatch(u"ShuttingDown", u"").text, u"Success");
  EXPECT_TRUE(session().flags().isShuttingDown.load());
  EXPECT_EQ(listener->closed.load(), 1);
  // The session ends before what is on disk is closed.
  EXPECT_EQ(listener->endingsBeforeClose.load(), 2);
  // A listener that left hears nothing more.
  session().removeListener(*listener);
  fh.dispatch(u"SignedOut", u"");
  EXPECT_EQ(listener->forgotten.load(), 1);
}

TEST_F(PanelSessionTest, ReconnectingNeedsAnOperationalPanel) {
  EXPECT_EQ(fh.dispatch(u"driftwellLaunched", u"").text, u"Success");
  EXPECT_TRUE(session().flags().isDriftwellLaunched.load());
  EXPECT_EQ(fh.toEngine(u"sync.in.request.observer.create"), 0u);
  EXPECT_EQ(listener->resets.load(), 0);

  session().userSignedIn();
  fh.host.reply(u"K7Container_BL", u"IsPanelHidden", u"true");
  fh.dispatch(u"driftwellLaunched", u"");
  EXPECT_EQ(fh.toEngine(u"sync.in.request.observer.create"), 0u);

  fh.host.reply(u"K7Container_BL", u"IsPanelHidden", u"false");
  ScopedClockScale fast(0.001);  // the short wait for the destroys' answers
  fh.dispatch(u"driftwellLaunched", u"");
  EXPECT_EQ(fh.toEngine(u"sync.in.request.observer.create"), 1u);
  EXPECT_EQ(listener->resets.load(), 1);
}

TEST_F(PanelSessionTest, AnEarlyGrantIsRememberedAndTheEndOfSignInRunsTheTasksOnce) {
  fh.host.reply(u"K7Prefs_CoreExt", u"GetValue", u"public");
  // The grant holds its thread for nothing: it returns at once, and the tasks wait for the end of
  // sign-in, which runs them on its own thread.
  const auto start = std::chrono::steady_clock::now();
  session().authorizationGranted();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(tasks->runs.load(), 0);
  fh.dispatch(u"SignInComplete", u"");
  EXPECT_EQ(tasks->runs.load(), 1);
  fh.dispatch(u"SignInComplete", u"");
  EXPECT_EQ(tasks->runs.load(), 1);
  EXPECT_TRUE(fh.host.hasLogContaining(u"SignInComplete executed sucessfully"));
  // The public cloud stored by its old name is stored by its identifier.
  auto stored = fh.host.sentNamed(u"SetValue");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].data.find(kPublicCloudIdentifier), std::u16string::npos);

  session().authorizationGranted();
  EXPECT_EQ(tasks->runs.load(), 1);
  // A new sign-in runs them again, at once now that sign-in has completed.
  fh.dispatch(u"SignedOut", u"");
  session().markSignInComplete();
  session().authorizationGranted();
  EXPECT_EQ(tasks->runs.load(), 2);

  // An end of sign-in that comes after the grant's bound still runs the tasks, saying it was late.
  ScopedClockScale fast(0.0001);  // the 20-second bound lasts 2 ms
  fh.dispatch(u"SignedOut", u"");
  session().authorizationGranted();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  fh.dispatch(u"SignInComplete", u"");
  EXPECT_EQ(tasks->runs.load(), 3);
  EXPECT_TRUE(
      fh.host.hasLogContaining(u"Wait for SignInComplete timedout... Start performing task"));
}

}  // namespace
}  // namespace filespanel
