// The engine's answers on their own, through their ports: a gate the test opens, a recording
// view port and sign-in port, and the real job lifecycle and status intake beside them.
#include "sync/engine_answers.h"

#include <gtest/gtest.h>

#include "feature_fakes.h"
#include "feature_host.h"
#include "sync/panel_locks.h"

namespace filespanel {
namespace {

// Checks what the engine's messages do to the panel's state, by dispatching them by name to the
// handlers that EngineAnswers registered. The jobs, states, preferences and lifecycle behind those
// handlers are real, while the panel gate, the view and the sign-in are fakes reached through
// SyncLinks. The gate starts closed, so a test can send a message, open the flag it needs, send
// the same message again and compare the two outcomes.
struct CountingSignIn : SignInProgress {
  void authorizationGranted() override { ++grants; }
  std::atomic<int> grants{0};
};

class EngineAnswersTest : public ::testing::Test {
 protected:
  // Members are constructed in the order they are declared, whatever order this list has, so each
  // one must be declared after everything its constructor takes. A new collaborator has to keep to
  // that.
  EngineAnswersTest()
      : syncLinks(fh.manager.hostCallbacks()),
        clouds(cloudPorts, fh.manager.hostCallbacks()),
        stateManager(states, ledger, syncLinks, fh.manager.hostCallbacks()),
        processor(states, stateManager, preferences, clouds, syncLinks, fh.manager.hostCallbacks()),
        known(clouds, jobs, fh.manager.hostCallbacks()),
        intake(locks.driftwell, syncLinks, known, processor, fh.manager.hostCallbacks()),
        lifecycle(fh.manager, fh.links, syncLinks, clouds, jobs, preferences),
        engine(fh.manager, fh.links, syncLinks, lifecycle, clouds, states, jobs, preferences, known,
               intake, processor) {
    // The ports are bound in the body because the three fakes are declared last and do not exist
    // yet while the initializer list runs.
    syncLinks.gate.bind(gate);
    syncLinks.view.bind(view);
    syncLinks.signIn.bind(signIn);
    engine.registerMessages(fh.manager.handlers());
  }

  FeatureHost fh;
  SilentCloudPorts cloudPorts;
  SyncLinks syncLinks;
  PanelLocks locks;
  CloudModel clouds;
  CloudSyncStates states;
  FileOperationLedger ledger{locks.recentlyChangedFiles};
  SyncJobRecords jobs;
  PanelPreferences preferences;
  StateManager stateManager;
  StatusProcessor processor;
  KnownClouds known;
  StatusIntake intake;
  JobLifecycle lifecycle;
  EngineAnswers engine;
  std::shared_ptr<FakePanelState> gate = std::make_shared<FakePanelState>();
  std::shared_ptr<RecordingViewPort> view = std::make_shared<RecordingViewPort>();
  std::shared_ptr<CountingSignIn> signIn = std::make_shared<CountingSignIn>();
};

TEST_F(EngineAnswersTest, AQuotaUpdatesTheCloudAndAsksTheViewOnlyForASignedInUser) {
  lifecycle.setAuthorized(true);    // the status request it sends waits for none
  jobs.setJobState(u"p1", kJobOn);  // a cloud with a job: its quota is taken
  const std::u16string quota =
      u"<message><cloudid>p1</cloudid><total>1000</total><used>-5</used></message>";
  // signedIn is still false, so the quota is refused as a whole and leaves no state entry for p1.
  EXPECT_EQ(fh.dispatch(u"sync.out.notify.job.quota", quota).text, u"Failure");
  EXPECT_FALSE(states.contains(u"p1"));

  gate->signedIn = true;
  EXPECT_EQ(fh.dispatch(u"sync.out.notify.job.quota", quota).text, u"Success");
  EXPECT_EQ(states.get(u"p1").totalSpace, 1000);
  EXPECT_EQ(states.get(u"p1").usedSpace, 0);  // a negative figure counts as none
  EXPECT_EQ(view->calls(), (std::vector<std::u16string>{u"updateQuotaTexts:p1", u"refreshView:"}));
  // Counts both dispatches together: the refused quota and the accepted one led to a single status
  // request.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.getstatus"), 1u);

  // One that names no cloud, or is no XML, changes nothing.
  for (const char16_t* bad : {u"<message><total>1</total></message>", u"<message>"}) {
    EXPECT_EQ(fh.dispatch(u"sync.out.response.job.getquota", bad).text, u"Failure");
  }
  // The view port keeps its calls, so 2 is still the pair from the accepted quota.
  EXPECT_EQ(view->calls().size(), 2u);
}

TEST_F(EngineAnswersTest, GrantsAuthorizeTheJobsAndReachTheSession) {
  EXPECT_EQ(fh.dispatch(u"sync.out.response.auth.grant",
                        u"<message><status>success</status><bucketid>b-1</bucketid></message>")
                .text,
            u"Success");
  EXPECT_TRUE(lifecycle.flags().isDriftwellAuthorized.load());
  EXPECT_EQ(engine.userBucketId(), u"b-1");
  EXPECT_EQ(signIn->grants.load(), 1);
  // The message's name decides here: authorization is withdrawn although the payload's status says
  // success.
  fh.dispatch(u"sync.out.broadcast.auth.failed", u"<message><status>success</status></message>");
  EXPECT_FALSE(lifecycle.flags().isDriftwellAuthorized.load());
  EXPECT_EQ(fh.dispatch(u"sync.out.response.auth.grant", u"not xml").text, u"Failure");
  EXPECT_EQ(signIn->grants.load(), 1);
}

TEST_F(EngineAnswersTest, AStatusWaitsAtTheGateThenReachesTheView) {
  preferences.setSyncPreference(u"p1", u"on");
  jobs.setJobState(u"p1", kJobOn);
  const std::u16string status =
      u"<message><cloudid>p1</cloudid><majorstate>idle</majorstate>"
      u"<minorstate>complete</minorstate></message>";
  // The panel is inactive, so the view hears nothing. signedIn stays false for the whole test: a
  // status, unlike a quota, does not depend on it.
  fh.dispatch(u"sync.out.notify.job.status", status);
  EXPECT_TRUE(view->calls().empty());
  gate->active = true;
  EXPECT_EQ(fh.dispatch(u"sync.out.notify.job.status", status).text, u"Success");
  // Two dispatches but one call, so the status held back earlier is not shown in addition to this
  // one.
  ASSERT_EQ(view->calls().size(), 1u);
  EXPECT_EQ(states.get(u"p1").viewState, FA_STATE_SYNCED);
}

}  // namespace
}  // namespace filespanel
