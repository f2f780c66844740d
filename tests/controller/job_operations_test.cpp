// The controller's job operations: job creation and its gate, turning sync on and off, the
// folder relocation around a turn-on, recreating and destroying jobs, quota requests and the sync
// error dialog actions.
#include "job_operations_fixture.h"

namespace filespanel {
namespace {

constexpr const char16_t* kCreate = u"sync.in.request.job.create";
constexpr const char16_t* kDestroy = u"sync.in.request.job.destroy";
constexpr const char16_t* kEnable = u"sync.in.request.job.enable";
constexpr const char16_t* kDisable = u"sync.in.request.job.disable";
constexpr const char16_t* kRestart = u"sync.in.request.job.restart";
constexpr const char16_t* kQuota = u"sync.in.request.job.getquota";
constexpr const char16_t* kPrefsGet = u"sync.in.request.preferences.get";
// This name travels the other way: tests deliver it to the controller as the engine's answer,
// whereas the names above are looked up in what the host recorded as sent.
constexpr const char16_t* kDestroyed = u"sync.out.response.job.destroy";
// Closes the message element that the caller's text opened, so it has to be the last piece joined
// on.
const std::u16string kOk = u"<status>success</status></message>";

// Checks the shape, not the digits: 32 hex digits, 4 hyphens and 2 braces make 38 characters. That
// is enough to tell a generated id from "given-id" or "instance-1".
bool isGuid(const std::u16string& text) {
  return text.size() == 38 && text.front() == u'{' && text.back() == u'}';
}

TEST_F(JobOperationsTest, JobCreationIsRefusedWhileThePanelIsNotOperational) {
  struct Case {
    const char* name;
    bool signedIn, launched, frozen, masked, hidden;
  } cases[] = {{"signed out", false, true, false, false, false},
               {"engine not launched", true, false, false, false, false},
               {"frozen", true, true, true, false, false},
               {"masked", true, true, false, true, false},
               {"hidden by the container", true, true, false, false, true}};
  // Each case departs from an operational panel in one condition alone, so every condition has to
  // be able to refuse the job by itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing before the session is arranged makes the zero count below also cover whatever the
    // session changes send to the engine.
    host.clear();
    arrangeSession(c.signedIn, c.launched, c.frozen, c.masked);
    // Set in each round, "false" included, so that neither the previous case's answer nor an
    // unanswered query decides the outcome.
    host.reply(u"K7Container_BL", u"IsPanelHidden", c.hidden ? u"true" : u"false");
    EXPECT_FALSE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
    EXPECT_EQ(engineRequests(), 0u);
    // A refusal must leave no job state behind, since a recorded job is switched on the next start
    // instead of being created.
    EXPECT_FALSE(jobs().jobState(u"p1"));
    EXPECT_TRUE(host.hasLogContaining(
        u"We can not create job right now as files panel is not yet operational"));
  }
}

TEST_F(JobOperationsTest, JobIsCreatedPausedWithTheCloudsAddressesAndTheChoiceKept) {
  // The clouds come first because operational() clears the host, which drops anything sent while
  // they were added. A failed ASSERT inside the helper returns from the helper alone, and the test
  // would run on.
  addClouds();
  operational();
  ASSERT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  // A syncing job was asked for, yet the state starts as "paused"; the wish to sync is kept apart,
  // in syncOnAfterCreate, until the job exists.
  EXPECT_EQ(jobs().jobState(u"p1"), u"paused");
  EXPECT_TRUE(jobs().syncOnAfterCreate(u"p1"));
  EXPECT_TRUE(lifecycle().flags().isWaitingForUpdateActiveCloudCompleted);
  auto created = toEngine(kCreate);
  ASSERT_EQ(created.size(), 1u);
  // The empty request id passed in is replaced by a generated one.
  EXPECT_TRUE(isGuid(valueOf(created[0].data, u"//requestid")));
  EXPECT_EQ(valueOf(created[0].data, u"//syncurl"), u"https://sync.p1");
  EXPECT_EQ(valueOf(created[0].data, u"//viewurl"), u"https://view.p1");
  EXPECT_EQ(valueOf(created[0].data, u"//cloudparameters/quota"), u"q");
  EXPECT_EQ(valueOf(created[0].data, u"//localpath"), ports->folderRoot + u"/p1");

  // A given request id is used as it is; the public cloud gets no addresses.
  ASSERT_TRUE(
      lifecycle().startJobCreation(kPublicCloudIdentifier, CreatedJob::kPaused, u"given-id"));
  // The host was not cleared, so the list still holds p1's request and the public cloud's is at
  // index 1.
  created = toEngine(kCreate);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(valueOf(created[1].data, u"//requestid"), u"given-id");
  EXPECT_FALSE(jobs().syncOnAfterCreate(kPublicCloudIdentifier));
}

TEST_F(JobOperationsTest, AnExistingJobIsSwitchedInsteadOfCreated) {
  operational();
  // Writes the record directly and sends nothing. With the job already "on", asking for a syncing
  // one succeeds without any request to the engine.
  jobs().setJobState(u"p1", kJobOn);
  EXPECT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  EXPECT_EQ(engineRequests(), 0u);

  EXPECT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kPaused, u""));
  EXPECT_EQ(toEngine(kDisable).size(), 1u);
  EXPECT_EQ(jobs().jobState(u"p1"), u"paused");
  // Switching the job changes the stored preference along with the job state, so the two agree
  // afterwards.
  EXPECT_EQ(preferences().syncPreference(u"p1"), u"paused");

  EXPECT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  EXPECT_EQ(toEngine(kEnable).size(), 1u);
  EXPECT_EQ(jobs().jobState(u"p1"), u"on");
  // Counted over the whole test: none of the three starts fell back to creating a job.
  EXPECT_TRUE(toEngine(kCreate).empty());
}

TEST_F(JobOperationsTest, FolderThatCannotBeHadShowsTheDialogAndForgetsTheJob) {
  operational();
  ports->folderFails = true;
  // The dialog takes its names from this stored path, since no folder could be had. It is split at
  // the last slash: "Tessary Files" is the folder and "/home/u" its parent.
  preferences().setCloudPreference(u"p1", {u"on", u"/home/u/Tessary Files"});
  EXPECT_FALSE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  EXPECT_FALSE(jobs().jobState(u"p1"));
  // A successful start leaves this flag raised. It must be down here, because no create request
  // went out whose completion could be waited for.
  EXPECT_FALSE(lifecycle().flags().isWaitingForUpdateActiveCloudCompleted);
  EXPECT_EQ(ports->callsOf(u"showFolderCreationFailedDialog"),
            std::vector<std::u16string>{u"p1:JobCreationFailure,Tessary Files,/home/u"});
  EXPECT_EQ(engineRequests(), 0u);
}

TEST_F(JobOperationsTest, PausingWithoutAJobStoresTheChoiceAndSendsNothingToTheEngine) {
  operational();
  // Bound before the pause, so that an empty views() at the end shows that no update was asked
  // for.
  recordViewUpdates();
  lifecycle().turnSyncOff(SyncOffKind::kPause, u"StatusBar", u"p1", JobMemory::kKeep);
  EXPECT_EQ(engineRequests(), 0u);
  EXPECT_EQ(preferences().syncPreference(u"p1"), u"paused");
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus"), std::vector<std::u16string>{u"p1:paused"});
  EXPECT_EQ(ports->callsOf(u"announceCloudList").size(), 1u);
  auto events = host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(valueOf(events[0].data, u"//eventCode"), u"HUBC_SYNC_ACTION_AND_STATE");
  // XPath positions count from 1: the first parameter holds the trigger, the second the action.
  EXPECT_EQ(attributeOf(events[0].data, u"//eventParam[2]", u"name"), u"HUBC_Sync_Action");
  EXPECT_EQ(valueOf(events[0].data, u"//eventParam[2]"), u"Pause");
  EXPECT_EQ(valueOf(events[0].data, u"//eventParam[1]"), u"StatusBar");
  EXPECT_TRUE(views().empty());  // a pause runs no view update here
}

TEST_F(JobOperationsTest, TurningOffDestroysTheJobAndAwaitsTheAnswer) {
  operational();
  recordViewUpdates();
  jobs().setJobState(u"p1", kJobOn);
  // Set by hand so that the check further down can tell that the pending mark outlives the
  // turn-off, although the job state is forgotten.
  jobs().markPending(u"p1");
  const std::u16string destroyId =
      lifecycle().turnSyncOff(SyncOffKind::kTurnOff, u"Files", u"p1", JobMemory::kForget);
  auto destroyed = toEngine(kDestroy);
  ASSERT_EQ(destroyed.size(), 1u);
  // A fresh id of its own, so that only its answer counts.
  EXPECT_FALSE(destroyId.empty());
  EXPECT_EQ(valueOf(destroyed[0].data, u"//requestid"), destroyId);
  // No answer is delivered in this test, so the one destroy is still noted when the call has
  // returned.
  EXPECT_EQ(lifecycle().destroysNoted(), 1u);
  EXPECT_FALSE(jobs().jobState(u"p1"));
  EXPECT_EQ(cloudModel().cloudJobState(u"p1"), 3);
  EXPECT_TRUE(jobs().isPending(u"p1"));
  EXPECT_EQ(preferences().syncPreference(u"p1"), u"off");
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].state, DriftwellStateNone);
  EXPECT_EQ(views()[0].cloud, u"p1");
}

TEST_F(JobOperationsTest, TurningOnEnablesAJobOrCreatesOne) {
  operational();
  recordViewUpdates();
  // Without a job: the job is created (paused, to be enabled), and the view follows.
  EXPECT_TRUE(
      lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kOpenFolder));
  EXPECT_EQ(toEngine(kCreate).size(), 1u);
  // The new job is still paused, so no enable goes out yet, and the wish to open the folder is
  // kept for the cloud until then.
  EXPECT_TRUE(toEngine(kEnable).empty());
  EXPECT_TRUE(jobs().isPending(u"p1"));
  EXPECT_TRUE(jobs().takeOpenFolderAfterEnable(u"p1"));
  EXPECT_EQ(views().size(), 1u);
  EXPECT_EQ(preferences().syncPreference(u"p1"), u"on");

  // With a job, as a resume: an enable with the instance id, no view update.
  jobs().setJobState(u"p1", kJobPaused);
  EXPECT_TRUE(lifecycle().turnSyncOn(SyncOnKind::kResume, u"StatusBar", u"p1", AfterEnable::kStay));
  auto enabled = toEngine(kEnable);
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(valueOf(enabled[0].data, u"//requestid"), u"instance-1");
  EXPECT_EQ(jobs().jobState(u"p1"), u"on");
  EXPECT_EQ(views().size(), 1u);
  auto events = host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(valueOf(events[0].data, u"//eventParam[2]"), u"TurnON");
  EXPECT_EQ(valueOf(events[1].data, u"//eventParam[2]"), u"Resume");
  // Without a trigger nothing is announced and no event is sent.
  lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"", u"p1", AfterEnable::kStay);
  EXPECT_EQ(host.sentNamed(u"hubc.analytics.qtr.sendEvent").size(), 2u);
}

TEST_F(JobOperationsTest, EnableWaitsAtMostTenRoundsForADestroyInFlight) {
  operational();
  jobs().setJobState(u"p1", kJobPaused);
  // Nothing answers this destroy, so the enable that follows has to run through its whole
  // allowance of rounds.
  lifecycle().destroyJob(u"p1");
  lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"", u"p1", AfterEnable::kStay);
  // Comparing the whole list checks both the number of rounds and the length of each: ten of 1000
  // ms, ten seconds in real use and no time here, as the hook replaces the sleep.
  EXPECT_EQ(sleeps, std::vector<Milliseconds>(10, Milliseconds(1000)));
  EXPECT_EQ(toEngine(kEnable).size(), 1u);
  // Given up: the next enable does not wait for it again.
  sleeps.clear();
  lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"", u"p1", AfterEnable::kStay);
  EXPECT_TRUE(sleeps.empty());

  // The destroy's answer, arriving during the fourth round, ends the wait there; answers to
  // another request, about another cloud or with no id at all, before it do not.
  const std::u16string destroyId = lifecycle().destroyJob(u"p1");
  // A second destroy, for p2, that stays unanswered throughout: the wait for p1 must end without
  // it.
  lifecycle().destroyJob(u"p2");
  // The hook records a round before it calls this, so a size of 1 means the first round is under
  // way. It has also released the fixture's mutex by then, so a delivery that reaches a recording
  // callback cannot deadlock on it.
  duringSleep = [&] {
    if (sleeps.size() == 1) host.deliver(kDestroyed, u"<message><cloudid>p1</cloudid>" + kOk);
    if (sleeps.size() == 2) {
      host.deliver(kDestroyed, u"<message><requestid>" + destroyId +
                                   u"</requestid><cloudid>p2</cloudid>" + kOk);
    }
    if (sleeps.size() == 3) {
      host.deliver(kDestroyed, u"<message><requestid>other</requestid><cloudid>p1</cloudid>" + kOk);
    }
    // Request id and cloud both match at last, so the wait ends after this round and a fifth sleep
    // never starts.
    if (sleeps.size() == 4) {
      host.deliver(kDestroyed, u"<message><requestid>" + destroyId +
                                   u"</requestid><cloudid>p1</cloudid>" + kOk);
    }
  };
  lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"", u"p1", AfterEnable::kStay);
  EXPECT_EQ(sleeps.size(), 4u);
}

TEST_F(JobOperationsTest, FailedRelocationShowsTheMoveFailureAndEnablesNothing) {
  operational();
  // The answer arrives from inside the send, before the controller starts to wait, which is why no
  // sleep is counted below.
  engineConfirmsDestroys();
  ports->needsRelocation = true;
  ports->relocationSucceeds = false;
  jobs().setJobState(u"p1", kJobPaused);
  EXPECT_FALSE(lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kStay));
  // This expects one call recorded with an empty text, which is not the same as no call at all.
  EXPECT_EQ(ports->callsOf(u"showMoveFailure"), std::vector<std::u16string>{u""});
  EXPECT_EQ(toEngine(kDestroy).size(), 1u);  // the jobs were stopped for the move
  EXPECT_TRUE(toEngine(kEnable).empty());
  EXPECT_EQ(sleepCount(), 0u);
}

TEST_F(JobOperationsTest, RelocationMovesOnlyOnceTheStopsAreConfirmed) {
  addClouds();
  operational();
  ports->needsRelocation = true;
  jobs().setJobState(u"p1", kJobPaused);
  // No answer comes: five rounds for the stop, two while the jobs start again; nothing moves.
  EXPECT_FALSE(lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kStay));
  EXPECT_EQ(sleepCount(), 7u);
  EXPECT_TRUE(ports->callsOf(u"relocateSyncFolders").empty());
  EXPECT_EQ(ports->callsOf(u"showMoveFailure"), std::vector<std::u16string>{u""});
  // Stopping sent one destroy, starting again one per cloud of the list; then p1 is created
  // again, to be enabled as its job was "on" when the move began.
  EXPECT_EQ(toEngine(kDestroy).size(), 3u);
  // Starting again sent the public cloud a destroy too, but it had no job state, so p1 alone is
  // created.
  ASSERT_EQ(toEngine(kCreate).size(), 1u);
  EXPECT_EQ(valueOf(toEngine(kCreate)[0].data, u"//cloudid"), u"p1");
  EXPECT_TRUE(jobs().syncOnAfterCreate(u"p1"));

  // Confirmed at once: the folders move and the jobs come back without a round of waiting.
  host.clear();
  ports->clear();
  sleeps.clear();
  engineConfirmsDestroys();
  jobs().setJobState(u"p1", kJobPaused);
  EXPECT_TRUE(lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kStay));
  EXPECT_EQ(sleepCount(), 0u);
  EXPECT_EQ(ports->callsOf(u"relocateSyncFolders").size(), 1u);
  EXPECT_EQ(toEngine(kCreate).size(), 1u);
}

TEST_F(JobOperationsTest, RecreateAndDestroyAllCoverEveryCloud) {
  addClouds();
  operational();
  // The two jobs get different states so that the recreation below can be seen to give each its
  // own back.
  jobs().setJobState(u"p1", kJobOn);
  jobs().setJobState(kPublicCloudIdentifier, kJobPaused);
  lifecycle().destroyAllJobs(u"p1");
  auto destroyed = toEngine(kDestroy);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(valueOf(destroyed[0].data, u"//cloudid"), u"p1");
  EXPECT_EQ(valueOf(destroyed[1].data, u"//cloudid"), kPublicCloudIdentifier);
  // Destroy answers are matched by request id, so two destroys sharing one id could not be told
  // apart.
  EXPECT_NE(valueOf(destroyed[0].data, u"//requestid"), valueOf(destroyed[1].data, u"//requestid"));

  host.clear();
  // The job states survived destroyAllJobs, and the creates are made from them: p1 is to sync
  // again, the public cloud stays paused.
  lifecycle().recreateJobs();
  EXPECT_EQ(toEngine(kDestroy).size(), 2u);
  EXPECT_EQ(toEngine(kCreate).size(), 2u);
  EXPECT_TRUE(jobs().syncOnAfterCreate(u"p1"));
  EXPECT_FALSE(jobs().syncOnAfterCreate(kPublicCloudIdentifier));
  // No destroy is answered in this test, and the sleeps were not cleared in between, so
  // destroyAllJobs and recreateJobs together take two rounds.
  EXPECT_EQ(sleepCount(), 2u);

  // Nothing to recreate: only the destroys.
  host.clear();
  jobs().clear();
  lifecycle().recreateJobs();
  EXPECT_TRUE(toEngine(kCreate).empty());
}

TEST_F(JobOperationsTest, StoredSyncStateDecidesTheJob) {
  operational();
  recordViewUpdates();
  ports->storedStatus = {{u"a", u"on"}, {u"b", u"paused"}, {u"c", u"off"}};
  lifecycle().applyStoredSyncState(u"a");
  lifecycle().applyStoredSyncState(u"b");
  lifecycle().applyStoredSyncState(u"c");
  // An id without a stored status and an empty id do nothing: five calls give two creates, for
  // "on" and "paused", and one view update, for "off".
  lifecycle().applyStoredSyncState(u"unknown");
  lifecycle().applyStoredSyncState(u"");
  auto created = toEngine(kCreate);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_TRUE(jobs().syncOnAfterCreate(u"a"));
  EXPECT_FALSE(jobs().syncOnAfterCreate(u"b"));
  ASSERT_EQ(views().size(), 1u);
  EXPECT_EQ(views()[0].cloud, u"c");
  EXPECT_EQ(views()[0].state, DriftwellStateNone);
}

TEST_F(JobOperationsTest, QuotaIsAskedForJobsAndRefreshedForCloudsThatSync) {
  operational();
  jobs().setJobState(u"a", kJobOn);
  jobs().setJobState(u"b", kJobPaused);
  // An empty id asks for every cloud with a job, paused ones included: a and b make two requests.
  lifecycle().requestQuota(u"");
  EXPECT_EQ(toEngine(kQuota).size(), 2u);

  host.clear();
  lifecycle().refreshQuota(EnginePreferences::kAskAgain, u"a");  // no "on" preference: nothing
  EXPECT_EQ(engineRequests(), 0u);
  // The job of a was already "on", yet nothing was sent: for a named cloud it is the stored
  // preference that decides, not the job state.
  preferences().setSyncPreference(u"a", u"on");
  lifecycle().refreshQuota(EnginePreferences::kAskAgain, u"a");
  auto sent = host.sent();
  // Counts messages to any target, so nothing but these two was sent. The engine's preferences are
  // asked for before the quota.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, kPrefsGet);
  EXPECT_EQ(sent[1].name, kQuota);

  host.clear();
  // With an empty id two of each go out, as many as there are jobs, although "on" was stored as
  // the preference of a alone.
  lifecycle().refreshQuota(EnginePreferences::kAskAgain, u"");
  EXPECT_EQ(toEngine(kPrefsGet).size(), 2u);
  EXPECT_EQ(toEngine(kQuota).size(), 2u);
  host.clear();
  lifecycle().refreshQuota(EnginePreferences::kKeep, u"");
  EXPECT_TRUE(toEngine(kPrefsGet).empty());
}

TEST_F(JobOperationsTest, SyncErrorDialogActions) {
  // The first strings are what the dialog reports, the two booleans steer the ports, and the rest
  // is what must follow. The reason matters: with FolderCreationFailed and "retry",
  // JobCreationFailure creates the job, while AccessDeniedFailure restarts it with "recommence".
  struct Case {
    const char* name;
    std::u16string errorType, action, reason;
    bool folderFails, restoreSucceeds;
    std::u16string restartAction;  // empty: no restart
    std::vector<std::u16string> dialogs;
    size_t creates;
  } cases[] = {
      {"missing folder restored",
       u"FolderMissing",
       u"restore",
       u"any",
       false,
       true,
       u"restorefiles",
       {},
       0},
      {"missing folder cannot be restored",
       u"FolderMissing",
       u"restore",
       u"",
       true,
       true,
       u"",
       {u"p1:RestoreFailureForLocalFolderMissing,Tessary Files,/home/u"},
       0},
      {"restore retried",
       u"FolderRestoreFailed",
       u"retry",
       u"RestoreFailureForLocalFolderMissing",
       false,
       true,
       u"restorefiles",
       {},
       0},
      {"creation retried",
       u"FolderCreationFailed",
       u"retry",
       u"JobCreationFailure",
       false,
       true,
       u"",
       {},
       1},
      {"access denied recommenced",
       u"FolderCreationFailed",
       u"retry",
       u"AccessDeniedFailure",
       false,
       true,
       u"recommence",
       {},
       0},
      {"new location chosen", u"FolderCreationFailed", u"restore", u"x", false, true, u"", {}, 0},
      {"other combination", u"FolderMissing", u"retry", u"x", false, true, u"", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing in and launching let the creation pass its gate; without them the "creation retried"
    // row would be refused and count no create.
    session().userSignedIn();
    session().engineLaunched();
    // A job left over from an earlier row would be switched instead of created.
    jobs().clear();
    preferences().setCloudPreference(u"p1", {u"on", u"/home/u/Tessary Files"});
    host.clear();
    ports->clear();
    // Both switches are written in every round, so the failure set by the second row does not
    // carry over into the third.
    ports->folderFails = c.folderFails;
    ports->restoreSucceeds = c.restoreSucceeds;
    // The reason comes before the error type here but last in Case. All are strings, so a swapped
    // pair would still compile.
    lifecycle().syncErrorDialogAction(u"p1", c.reason, c.errorType, c.action);
    auto restarts = toEngine(kRestart);
    if (c.restartAction.empty()) {
      EXPECT_TRUE(restarts.empty());
    } else {
      ASSERT_EQ(restarts.size(), 1u);
      EXPECT_EQ(valueOf(restarts[0].data, u"//action"), c.restartAction);
      EXPECT_TRUE(isGuid(valueOf(restarts[0].data, u"//requestid")));
    }
    // Most rows expect an empty list, which makes this a check that no such dialog appeared.
    EXPECT_EQ(ports->callsOf(u"showFolderRestoreFailedDialog"), c.dialogs);
    EXPECT_EQ(toEngine(kCreate).size(), c.creates);
  }
  // The new location cannot be had: the restore-failed dialog names the home folder.
  ports->clear();
  ports->restoreSucceeds = false;
  // Same error type and button as the "restore retried" row, but this reason leads to
  // restoreOnMoveError instead of a restart request.
  lifecycle().syncErrorDialogAction(u"p1", u"RestoreFailureForFolderCreation",
                                    u"FolderRestoreFailed", u"retry");
  EXPECT_EQ(ports->callsOf(u"restoreOnMoveError").size(), 1u);
  EXPECT_EQ(ports->callsOf(u"showFolderRestoreFailedDialog"),
            std::vector<std::u16string>{u"p1:RestoreFailureForFolderCreation,Tessary Files," +
                                        home.u16()});
}

TEST_F(JobOperationsTest, SyncPreferenceGoesToTheUIOnlyForTheActiveCloud) {
  // The active cloud is read from the host's preferences, so this reply makes p1 the active one
  // and p2 a background cloud.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  lifecycle().setSyncPreference(u"p2", u"on");
  EXPECT_TRUE(host.sentNamed(u"ChangeSyncPreference").empty());
  lifecycle().setSyncPreference(u"p1", u"paused");
  auto sent = host.sentNamed(u"ChangeSyncPreference");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(valueOf(sent[0].data, u"/data/syncPreference"), u"paused");
  // The status is stored for both clouds, active or not. The expected list needs its outer
  // parentheses, because the preprocessor would otherwise split the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus"),
            (std::vector<std::u16string>{u"p2:on", u"p1:paused"}));
}

TEST_F(JobOperationsTest, ObserverRequestsCarryTheUserAndTheObserverId) {
  // Set before registering, because the request takes its user filter from the profile's second
  // field.
  lifecycle().jobManager().setProfile({u"e@x", u"user-7", u""});
  lifecycle().registerObserver();
  auto created = toEngine(u"sync.in.request.observer.create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(valueOf(created[0].data, u"//filteruserid"), u"user-7");
  EXPECT_EQ(valueOf(created[0].data, u"//requestid"), u"instance-1");
  lifecycle().destroyObserver();
  auto destroyed = toEngine(u"sync.in.request.observer.destroy");
  ASSERT_EQ(destroyed.size(), 1u);
  // Creating the observer used the instance id as request id; destroying it takes a newly
  // generated one.
  EXPECT_TRUE(isGuid(valueOf(destroyed[0].data, u"//requestid")));
}

}  // namespace
}  // namespace filespanel
