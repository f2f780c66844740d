// A status notification from the sync engine through the controller: gate, rules, view state and
// the hand-over to the view update.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "controller_fixture.h"
#include "recording_view_updates.h"

namespace filespanel {
namespace {

// Sends sync engine messages through the controller by way of the recording host and checks the
// reply text, the stored sync state and what reaches the view update. The fixture puts a recorder
// in place of the view updates; its calls land in one mutex-guarded list, which tests read as a
// copy. A typical test signs in and launches, gives a cloud its job and preference, and only then
// delivers, because the gate and the rules read those. The later tests cover the reset of a
// cloud's records and eight threads delivering at once.
struct HandOver {
  int32_t state;
  std::u16string message;
  std::u16string cloud;
};

class StatusRoad : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The callback may run on several delivering threads at once, so it locks before appending.
    // The brace initialization relies on HandOver declaring state, message and cloud in that
    // order.
    RecordingViewUpdates::bindTo(features(), [this](int32_t state, const std::u16string& message,
                                                    const std::u16string& cloud) {
      std::lock_guard<std::mutex> lock(mutex);
      handOvers.push_back({state, message, cloud});
    });
  }
  // Returns a copy made under the lock, so a caller can iterate without holding the mutex;
  // hand-overs that arrive later are not in it.
  std::vector<HandOver> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return handOvers;
  }
  std::mutex mutex;
  std::vector<HandOver> handOvers;
};

TEST_F(StatusRoad, IdleCompleteWithSyncOnIsSyncedAndHandedOver) {
  signInAndLaunch();
  haveJobs({u"p1"});
  preferences().setCloudPreference(u"p1", {u"on", u""});
  const std::u16string message = status(u"p1", u"idle", u"complete");
  EXPECT_EQ(host.deliver(u"sync.out.notify.job.status", message).text, u"Success");
  CloudSyncState s = syncStates().get(u"p1");
  EXPECT_EQ(s.driftwellState, DriftwellStateSyncOk);
  // No active cloud is stored, so the public cloud's space rules do not apply.
  EXPECT_EQ(s.viewState, FA_STATE_SYNCED);
  auto got = taken();
  // Stops the test here on an empty list, before got[0] is read.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].state, DriftwellStateSyncOk);
  EXPECT_EQ(got[0].message, message);
  EXPECT_EQ(got[0].cloud, u"p1");
  // The active cloud was looked up in the preferences on the way.
  EXPECT_EQ(host.sentNamed(u"GetValue").size(), 1u);
}

TEST_F(StatusRoad, AStatusAnswerOlderThanTheEnginesLastReportIsDropped) {
  signInAndLaunch();
  haveJobs({u"p1"});
  preferences().setCloudPreference(u"p1", {u"on", u""});
  // Job requests wait for authorization, so without this the status question would not go out at
  // once.
  lifecycle().setAuthorized(true);
  // A quota asks for the status; the question goes out with an id of its own.
  const auto ask = [this] {
    // Forgets earlier messages, so the last status question found below is the one this quota
    // caused. If none was sent, the lambda returns an empty id.
    host.clear();
    host.deliver(u"sync.out.response.job.getquota",
                 u"<message><cloudid>p1</cloudid><total>100</total><used>1</used></message>");
    const auto asked = host.sentNamed(u"sync.in.request.job.getstatus");
    return asked.empty() ? std::u16string() : valueOf(asked.back().data, u"//requestid");
  };
  // Uses one word for both states: "disabled" gives majorstate disabled and minorstate disabled.
  // Applying that moves the cloud away from SyncOk, which is how the checks tell an applied answer
  // from a dropped one.
  const auto answer = [](const std::u16string& requestId, const std::u16string& major) {
    return u"<message><requestid>" + requestId + u"</requestid><cloudid>p1</cloudid>" +
           u"<status>success</status><majorstate>" + major + u"</majorstate><minorstate>" + major +
           u"</minorstate></message>";
  };
  // The question must go out before the report is delivered; that order is what makes its answer
  // outdated.
  const std::u16string beforeReport = ask();
  ASSERT_FALSE(beforeReport.empty());
  // The engine reports the job synced, then the answer to the earlier question arrives: it
  // describes the job before that report and changes nothing.
  host.deliver(u"sync.out.notify.job.status", status(u"p1", u"idle", u"complete"));
  EXPECT_EQ(syncStates().get(u"p1").driftwellState, DriftwellStateSyncOk);
  // A dropped answer is still replied to with Success, so only the unchanged state shows that it
  // was dropped.
  EXPECT_EQ(
      host.deliver(u"sync.out.response.job.getstatus", answer(beforeReport, u"disabled")).text,
      u"Success");
  EXPECT_EQ(syncStates().get(u"p1").driftwellState, DriftwellStateSyncOk);
  // An answer to a question asked after the report counts, and so does one to a question the
  // panel does not know of.
  const std::u16string afterReport = ask();
  host.deliver(u"sync.out.response.job.getstatus", answer(afterReport, u"disabled"));
  EXPECT_NE(syncStates().get(u"p1").driftwellState, DriftwellStateSyncOk);
  // Reports the job synced again, so that the next change of state can only come from the answer
  // with the unknown id.
  host.deliver(u"sync.out.notify.job.status", status(u"p1", u"idle", u"complete"));
  host.deliver(u"sync.out.response.job.getstatus", answer(u"unknown", u"disabled"));
  EXPECT_NE(syncStates().get(u"p1").driftwellState, DriftwellStateSyncOk);
}

TEST_F(StatusRoad, PublicActiveCloudWithoutSpaceIsNotSynced) {
  signInAndLaunch();
  haveJobs({u"p1"});
  // Makes the public cloud the active one. The status for p1 and the rest of the setup match the
  // first test, so this reply alone turns SYNCED into NOT_SYNCED, as no space figures were ever
  // stored.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublicCloudIdentifier);
  preferences().setCloudPreference(u"p1", {u"on", u""});
  host.deliver(u"sync.out.notify.job.status", status(u"p1", u"idle", u"complete"));
  EXPECT_EQ(syncStates().get(u"p1").viewState, FA_STATE_NOT_SYNCED);
}

TEST_F(StatusRoad, ConnectivityWithoutStatesIsOfflineShownAsError) {
  signInAndLaunch();
  haveJobs({u"p1"});
  preferences().setCloudPreference(u"p1", {u"on", u""});
  // Carries only a status element, with no majorstate or minorstate, so the result has to come
  // from the word connectivity.
  host.deliver(u"sync.out.notify.job.status",
               u"<message><cloudid>p1</cloudid><status>connectivity</status></message>");
  CloudSyncState s = syncStates().get(u"p1");
  EXPECT_EQ(s.driftwellState, DriftwellStateOffline);
  EXPECT_EQ(s.viewState, FA_STATE_SYNC_ERROR);
}

TEST_F(StatusRoad, PreferenceDecidesPausedOrOff) {
  signInAndLaunch();
  haveJobs({u"a", u"b"});
  preferences().setCloudPreference(u"a", {u"paused", u""});
  preferences().setCloudPreference(u"b", {u"", u""});
  // Both clouds get the same engine status, so the different view states come from the preferences
  // alone: "paused" gives paused and an empty one gives off.
  host.deliver(u"sync.out.notify.job.status", status(u"a", u"syncing", u"transferring"));
  host.deliver(u"sync.out.notify.job.status", status(u"b", u"syncing", u"transferring"));
  EXPECT_EQ(syncStates().get(u"a").viewState, FA_STATE_SYNC_PAUSED);
  EXPECT_EQ(syncStates().get(u"b").viewState, FA_STATE_SYNC_OFF);
  // Neither preference holds the status back; each is still handed over once.
  EXPECT_EQ(taken().size(), 2u);
}

TEST_F(StatusRoad, GuardedStatusChangesNothingAndHandsNothingOver) {
  signInAndLaunch();
  haveJobs({u"p1"});
  // Seeds an error view, the condition under which disabled/unconfigured is ignored, and an
  // offline engine state that would visibly change if the status were applied.
  syncStates().update(u"p1", [](CloudSyncState& s) {
    s.viewState = FA_STATE_SYNC_ERROR;
    s.driftwellState = DriftwellStateOffline;
  });
  EXPECT_EQ(
      host.deliver(u"sync.out.notify.job.status", status(u"p1", u"disabled", u"unconfigured")).text,
      u"Success");
  EXPECT_EQ(syncStates().get(u"p1").driftwellState, DriftwellStateOffline);
  EXPECT_TRUE(taken().empty());
}

TEST_F(StatusRoad, GateDropsStatusesOfAnInactivePanel) {
  // Each row breaks exactly one condition and leaves the others at their passing value, so a
  // failing row names the condition at fault.
  struct Case {
    const char* name;
    bool signedIn, launched, frozen, masked;
    const char16_t* hiddenReply;
  };
  for (const Case& c :
       {Case{"SignedOut", false, true, false, false, u""},
        Case{"EngineDown", true, false, false, false, u""},
        Case{"Frozen", true, true, true, false, u""}, Case{"Masked", true, true, false, true, u""},
        Case{"Hidden", true, true, false, false, u"true"}}) {
    SCOPED_TRACE(c.name);
    host.clear();
    session().setSignedIn(c.signedIn);
    session().setDriftwellLaunched(c.launched);
    session().setPanelFrozen(c.frozen);
    session().setPanelMasked(c.masked);
    host.reply(u"K7Container_BL", u"IsPanelHidden", c.hiddenReply);
    // The body is not XML, yet the reply is Success: the gate decides before anything is parsed.
    // An active panel answers unparsable XML with Failure, as the next test shows.
    EXPECT_EQ(host.deliver(u"sync.out.notify.job.status", u"not even xml").text, u"Success");
    EXPECT_TRUE(host.hasLogContaining(u"Ignoring sync status message recieved"));
  }
  EXPECT_TRUE(taken().empty());
  EXPECT_TRUE(syncStates().cloudIds().empty());
}

TEST_F(StatusRoad, InvalidXmlFromAnActivePanelFails) {
  signInAndLaunch();
  EXPECT_EQ(host.deliver(u"sync.out.notify.job.status", u"<message>").text, u"Failure");
  EXPECT_TRUE(host.hasLogContaining(u"Ignoring invalid xml from driftwell"));
}

TEST_F(StatusRoad, CompletionHandsTheBatchToTheFileOperationNotification) {
  signInAndLaunch();
  haveJobs({u"p1"});
  FileOperationTally notified;
  // The notifier writes to a local by reference, so the completing status has to be delivered
  // while this test is still running.
  FunctionFileOperationsNotifier::bindTo(
      features(), [&](const std::u16string&, const FileOperationTally& ops) { notified = ops; });
  const FileOperation overwrite{kFileOperationOverwrite, u"/f", false};
  features().fileOperations.recordEvents(u"p1", {{overwrite, true}});
  // idle/complete ends the batch recorded above, and that triggers the notification with its
  // tally.
  host.deliver(u"sync.out.notify.job.status", status(u"p1", u"idle", u"complete"));
  FileOperationTally expected;
  expected.add(overwrite);
  EXPECT_EQ(notified, expected);
  EXPECT_TRUE(features().fileOperations.syncCompleted(u"p1"));
}

TEST_F(StatusRoad, ResetPutsTheCloudsRecordsBack) {
  // The cloud list: the public cloud plus one private cloud.
  session().setTYEPEnabled(true);
  ASSERT_TRUE(cloudModel().parseCloudFeatureData(
      u"<plq-response><payload>[{\"id\":\"p1\"}]</payload></plq-response>"));
  cloudModel().updateClouds(true, true);
  // Both clouds get the same records, so any difference after the reset comes from p1 being in the
  // cloud list and "other" not.
  for (const std::u16string id : {u"p1", u"other"}) {
    syncStates().update(id, [](CloudSyncState& s) {
      s.viewState = FA_STATE_SYNCED;
      s.usedSpace = 7;
      s.statusText = u"x";
    });
    preferences().setCloudPreference(id, {u"on", u"/folder"});
  }
  SessionRecordsAdapter(features().graph).resetSyncBookkeeping();
  CloudSyncState p1 = syncStates().get(u"p1");
  EXPECT_EQ(p1.viewState, FA_STATE_UNDEFINED);
  EXPECT_EQ(p1.driftwellState, DriftwellStateNone);
  EXPECT_EQ(p1.usedSpace, 0);
  EXPECT_TRUE(p1.statusText.empty());
  // The reset switches sync off and also clears the stored folder, not just the switch.
  EXPECT_EQ(preferences().cloudPreference(u"p1"), (CloudPreference{u"off", u""}));
  // A cloud outside the list keeps its records; the public cloud gets none it did not have.
  EXPECT_EQ(syncStates().get(u"other").usedSpace, 7);
  EXPECT_EQ(preferences().syncPreference(u"other"), u"on");
  EXPECT_FALSE(syncStates().contains(kPublicCloudIdentifier));
}

TEST_F(StatusRoad, ConcurrencyEightThreadsWithAReentrantHost) {
  signInAndLaunch();
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  // Preferences and jobs are all in place before the first thread starts; the threads themselves
  // only deliver.
  for (int t = 0; t < kThreads; ++t) {
    preferences().setCloudPreference(u"c" + IntToString(t), {u"on", u""});
    haveJobs({u"c" + IntToString(t)});
  }
  preferences().setCloudPreference(u"echo", {u"on", u""});
  haveJobs({u"echo"});
  // Whenever the panel asks whether it is hidden, this host first delivers another status on the
  // same thread, as a host that answers a send by delivering a message would.
  std::atomic<int> echoes{0};
  // Each thread has its own flag, so an echo on one thread does not suppress echoes on another.
  // The lambda names it without capturing it and sees the flag of the thread it runs on.
  thread_local bool inEcho = false;
  host.setOnSend([&](const testing::RecordedMessage& m) {
    // The echoed delivery asks the same question again; without the inEcho check it would recurse
    // without end.
    if (m.name != u"IsPanelHidden" || m.data != u"AssetsPanel_BL" || inEcho) return;
    inEcho = true;
    ++echoes;
    host.deliver(u"sync.out.notify.job.status", status(u"echo", u"syncing", u"analyzing"));
    inEcho = false;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::u16string cloud = u"c" + IntToString(t);
      for (int n = 0; n < kRounds; ++n) {
        // Rounds 0 to 38 send syncing/transferring and round 39 sends idle/complete. One thread
        // delivers all of a cloud's statuses, so ending in SyncOk shows that their order was kept.
        const bool last = n == kRounds - 1;
        EXPECT_EQ(host.deliver(u"sync.out.notify.job.status",
                               status(cloud, last ? u"idle" : u"syncing",
                                      last ? u"complete" : u"transferring"))
                      .text,
                  u"Success");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Makes sure the re-entrant path really ran; with no echoes the checks below would prove less.
  EXPECT_GT(echoes.load(), 0);
  // With all threads joined, no one may still be draining and no cloud may be left in the queue,
  // or a status would be stranded.
  EXPECT_FALSE(features().statusIntake.isDraining());
  EXPECT_EQ(features().statusIntake.queuedClouds(), 0u);
  for (int t = 0; t < kThreads; ++t) {
    CloudSyncState s = syncStates().get(u"c" + IntToString(t));
    EXPECT_EQ(s.driftwellState, DriftwellStateSyncOk);
    EXPECT_EQ(s.viewState, FA_STATE_SYNCED);
  }
  // Several threads deliver for this cloud, but always the same status, so the result does not
  // depend on their order.
  EXPECT_EQ(syncStates().get(u"echo").driftwellState, DriftwellStateAnalyzing);
  // Per cloud the last hand-over is its newest status.
  std::map<std::u16string, HandOver> last;
  // Later entries overwrite earlier ones, leaving the newest hand-over of each cloud.
  for (const HandOver& h : taken()) last[h.cloud] = h;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(last[u"c" + IntToString(t)].state, DriftwellStateSyncOk);
  }
}

}  // namespace
}  // namespace filespanel
