// The job lifecycle on its own, through its ports: a gate the test opens, a recording view port,
// recording folder, store, dialog and files-service ports, and a frame manager as its host.
#include "sync/job_lifecycle.h"

#include <gtest/gtest.h>

#include "../controller/recording_ports.h"
#include "feature_fakes.h"
#include "feature_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

// Runs the lifecycle against real job records, preferences and a cloud model, with recording fakes
// on the ports around them. A test opens the gate, binds the recording ports if it needs them and
// switches jobs. It then compares what reached the engine, the ports and the view with the state
// left in the job records. The gate starts closed and the folder, record, dialog and files-service
// ports start unbound, so a test can also check what is refused in those states.
class JobLifecycleTest : public ::testing::Test {
 protected:
  JobLifecycleTest()
      : syncLinks(fh.manager.hostCallbacks()),
        clouds(cloudPorts, fh.manager.hostCallbacks()),
        lifecycle(fh.manager, fh.links, syncLinks, clouds, jobs, preferences) {
    // The body runs after all members are built, so gate, view and ports can be used here although
    // they are declared after the lifecycle.
    lifecycle.setAuthorized(true);
    syncLinks.gate.bind(gate);
    syncLinks.view.bind(view);
    ports->folderRoot = home.u16(u"folders");
  }
  // One object stands behind all four ports. Each pointer shares ownership with ports but points
  // to a different interface, so the calls collect in a single log.
  void bindRecordingPorts() {
    syncLinks.folders.bind(std::shared_ptr<SyncFolders>(ports, ports.get()));
    syncLinks.records.bind(std::shared_ptr<SyncRecordStore>(ports, ports.get()));
    syncLinks.dialogs.bind(std::shared_ptr<SyncErrorDialogs>(ports, ports.get()));
    syncLinks.filesService.bind(std::shared_ptr<FilesServiceEvents>(ports, ports.get()));
  }

  testing::TempHome home;
  FeatureHost fh;
  SilentCloudPorts cloudPorts;
  SyncLinks syncLinks;
  CloudModel clouds;
  SyncJobRecords jobs;
  PanelPreferences preferences;
  JobLifecycle lifecycle;
  std::shared_ptr<FakePanelState> gate = std::make_shared<FakePanelState>();
  std::shared_ptr<RecordingViewPort> view = std::make_shared<RecordingViewPort>();
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

TEST_F(JobLifecycleTest, AJobIsCreatedOnlyThroughAnOpenGateAndWithItsFolder) {
  bindRecordingPorts();
  EXPECT_FALSE(lifecycle.startJobCreation(u"p1", CreatedJob::kSyncing, u"r1"));
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 0u);
  EXPECT_FALSE(jobs.jobState(u"p1"));

  // The call below repeats the refused one exactly, so the gate alone makes the difference. The
  // refusal left no job record behind, which is why this counts as a first creation.
  gate->active = true;
  EXPECT_TRUE(lifecycle.startJobCreation(u"p1", CreatedJob::kSyncing, u"r1"));
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 1u);
  EXPECT_EQ(ports->callsOf(u"ensureSyncFolder"), std::vector<std::u16string>{u"p1"});
  // Created paused; the create answer turns it on.
  EXPECT_EQ(jobs.jobState(u"p1"), std::optional<std::u16string>(kJobPaused));
  EXPECT_TRUE(jobs.syncOnAfterCreate(u"p1"));
  EXPECT_TRUE(lifecycle.flags().isWaitingForUpdateActiveCloudCompleted.load());

  // A cloud that has its job only switches: turning it on enables it.
  EXPECT_TRUE(lifecycle.startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  // Still the one create from before; the existing job gets an enable instead.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 1u);
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.enable"), 1u);
}

TEST_F(JobLifecycleTest, TheUsersSwitchesStoreAnnounceAndAskForTheView) {
  bindRecordingPorts();
  gate->active = true;
  jobs.setJobState(u"p1", kJobOn);
  lifecycle.turnSyncOff(SyncOffKind::kPause, kTriggerStatusBar, u"p1", JobMemory::kKeep);
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus"), std::vector<std::u16string>{u"p1:paused"});
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.disable"), 1u);
  EXPECT_EQ(jobs.jobState(u"p1"), std::optional<std::u16string>(kJobPaused));
  // A pause keeps the view as the engine's next status leaves it.
  EXPECT_TRUE(view->calls().empty());

  // Turning off with kForget sends a destroy and drops the job record, where the pause above sent
  // a disable and kept the record as paused.
  lifecycle.turnSyncOff(SyncOffKind::kTurnOff, kTriggerFiles, u"p1", JobMemory::kForget);
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus").back(), u"p1:off");
  // The log wasn't cleared between the two switches, so 2 covers the pause and the turn-off
  // together.
  EXPECT_EQ(ports->callsOf(u"announceCloudList").size(), 2u);
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.destroy"), 1u);
  EXPECT_FALSE(jobs.jobState(u"p1"));
  EXPECT_EQ(clouds.cloudJobState(u"p1"), kCloudJobSettled);
  // The destroy's answer is awaited before the next enable.
  EXPECT_EQ(lifecycle.destroysNoted(), 1u);
  EXPECT_EQ(view->calls(), std::vector<std::u16string>{u"updateViewState:p1:0"});
  const auto events = fh.host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[1].data.find(u"TurnOFF"), std::u16string::npos);

  // The panel's own bookkeeping stores nothing and tells nobody.
  ports->clear();
  jobs.setJobState(u"p2", kJobOn);
  // Same kind and memory as the first pause; the trigger is what marks this one as not coming from
  // the user.
  lifecycle.turnSyncOff(SyncOffKind::kPause, kTriggerNone, u"p2", JobMemory::kKeep);
  EXPECT_TRUE(ports->calls().empty());
}

TEST_F(JobLifecycleTest, UnboundPortsCreateNoJobAndSayItOnce) {
  // The gate is open and the recording ports are left unbound, so the refusal can only come from
  // the missing ports.
  gate->active = true;
  EXPECT_FALSE(lifecycle.startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  EXPECT_FALSE(lifecycle.startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 0u);
  EXPECT_FALSE(jobs.jobState(u"p1"));
  size_t skipped = 0;
  for (const auto& entry : fh.host.logs()) {
    skipped += entry.line == u"Not bound yet, skipped: ensureSyncFolder for cloudId : p1" ? 1 : 0;
  }
  // Two identical attempts leave one line, so the skip is logged once and not per call.
  EXPECT_EQ(skipped, 1u);
}

TEST_F(JobLifecycleTest, TheStatusBarButtonsSwitchEveryJob) {
  bindRecordingPorts();
  gate->active = true;
  // The fixture doesn't register the handlers, so this has to come before the dispatches below.
  lifecycle.registerMessages(fh.manager.handlers());
  jobs.setJobState(u"a", kJobOn);
  jobs.setJobState(u"b", kJobOn);
  EXPECT_EQ(fh.dispatch(u"StatusBarPauseSync", u"").text, u"Success");
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.disable"), 2u);
  EXPECT_EQ(view->calls().front(), u"showPausedByUser");
  EXPECT_EQ(fh.dispatch(u"StatusBarResumeSync", u"").text, u"Success");
  // The pause left both jobs recorded, so the resume finds two to enable.
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.enable"), 2u);
  EXPECT_EQ(preferences.syncPreference(u"a"), kJobOn);
}

}  // namespace
}  // namespace filespanel
