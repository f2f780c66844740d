// The controller's job operations: when a cloud's sync job is created, enabled, paused, destroyed
// or recreated, the quota requests, the sync error dialog actions and the requests the controller
// builds itself. The engine's answers come back through driftwell_responses.cpp.
#include "controller/files_panel_bl_message_processor.h"
#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "sync/engine_requests.h"
#include "sync/flag_wait.h"
#include "sync/sync_folder_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kJobManagerTag = u"JobManager";
constexpr const char16_t* kTriggerFiles = u"Files";
// Each limit is a number of rounds for waitForFlag. The callers ignore how the wait ended, so an
// enable goes out after at most 10 rounds even if no destroy was answered.
constexpr int kEnableWaitRounds = 10;
constexpr int kRelocationWaitRounds = 5;
constexpr int kRecreateWaitRounds = 2;

// Makes a new id on each call, so every request destroyAllJobs sends in its loop carries its own.
// Enable, disable and quota requests pass the applet instance id instead.
std::u16string freshGuid() {
  std::u16string guid;
  CreateGUIDString(guid);
  return guid;
}

}  // namespace

void FilesPanelBLMessageProcessor::sendSyncActionEvent(const std::u16string& triggeredFrom,
                                                       const std::u16string& action) {
  AnalyticsEvent event;
  event.eventCode = u"HUBC_SYNC_ACTION_AND_STATE";
  event.parameters = {{u"HUBC_Action_Triggered_From", triggeredFrom},
                      {u"HUBC_Sync_Action", action},
                      {u"HUBC_Action_Target", u"Files"}};
  sendAnalyticsEvent(event);
}

// The UI hears of the change only when it concerns the active cloud, while the preference and the
// sync status are stored for any cloud. The value is kJobOn, kJobPaused or "off".
void FilesPanelBLMessageProcessor::setSyncPreference(const std::u16string& cloudId,
                                                     const std::u16string& value) {
  if (cloudId == cloudModel_->getActiveCloudId(false)) {
    PayloadBuilder data(u"data");
    data.add(u"syncPreference", value);
    sendToApplet(u"FilesPanel_UI", u"1.0", u"ChangeSyncPreference", data.finish());
  }
  preferences_.setSyncPreference(cloudId, value);
  syncLinkPorts()->storeSyncStatus(cloudId, value);
}

// Returns true when the cloud already has a job or the create request went out, and false when the
// panel is not active or createJob refuses. A cloud in the job table never gets a second job: its
// present one is enabled or paused instead.
bool FilesPanelBLMessageProcessor::startJobCreation(const std::u16string& cloudId, bool syncOn,
                                                    const std::u16string& requestId) {
  // 1.
  if (!isPanelActive()) {
    log(kLogInfo, kTag, u"We can not create job right now as files panel is not yet operational");
    return false;
  }
  // 2.
  if (std::optional<std::u16string> state = jobs_.jobState(cloudId)) {
    // A job already in the wanted state is left alone. For example, syncOn with a paused job leads
    // to turnSyncOn, while syncOn with kJobOn sends nothing and still returns true.
    if (syncOn && *state != kJobOn) {
      turnSyncOn(false, kTriggerFiles, cloudId, false);
    } else if (!syncOn && *state != kJobPaused) {
      turnSyncOff(true, kTriggerFiles, cloudId, false);
    }
    return true;
  }
  // 3. The job is always created paused; the create response enables it or keeps it paused.
  jobs_.setSyncOnAfterCreate(cloudId, syncOn);
  // Entered before the send, so a create response that arrives from inside it finds the job, and a
  // further call for this cloud takes the branch above instead of creating again.
  jobs_.setJobState(cloudId, kJobPaused);
  const std::u16string id = requestId.empty() ? freshGuid() : requestId;
  std::u16string syncUrl;
  std::u16string viewUrl;
  const CloudRecord cloud = cloudModel_->getCloudRecord(cloudId);
  if (cloudId != kPublicCloudIdentifier) {
    syncUrl = cloud.filesSyncUri;
    viewUrl = cloud.fileViewUri;
  }
  // Raised before the request goes out: a host may deliver the create response from inside the
  // send, and that response clears the flag.
  const bool wasWaiting = flags_.isWaitingForUpdateActiveCloudCompleted.exchange(true);
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  // 4.
  if (!jobManager_.createJob(cloudId, id, syncUrl, viewUrl, kDefaultPersistencePolicy, cloud,
                             *ports)) {
    // No response will follow a refused request, so the table entry is taken back here. The flag
    // returns to its earlier value rather than to false, because another creation may still be
    // waiting on it.
    jobs_.removeJob(cloudId);
    flags_.isWaitingForUpdateActiveCloudCompleted.store(wasWaiting);
    return false;
  }
  return true;
}

// The reason "JobCreationFailure" matters beyond the dialog: syncErrorDialogAction matches it on a
// retry and starts the creation again.
void FilesPanelBLMessageProcessor::showFolderCreationFailedFromJobManager(
    const std::u16string& cloudId) {
  const SyncFolderPathParts parts =
      splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  syncLinkPorts()->showFolderCreationFailedDialog(cloudId, u"JobCreationFailure", parts.name,
                                                  parts.location);
}

// Brings a cloud back to its stored status: on and paused both create a job, and any other status,
// such as "off", just refreshes the view. An empty id or a failed read changes nothing.
void FilesPanelBLMessageProcessor::applyStoredSyncState(const std::u16string& cloudId) {
  if (cloudId.empty()) return;
  std::u16string status;
  if (!syncLinkPorts()->readSyncStatus(cloudId, status)) return;
  if (status == kJobOn) {
    startJobCreation(cloudId, true, u"");
  } else if (status == kJobPaused) {
    startJobCreation(cloudId, false, u"");
  } else {
    runViewStateUpdate(DriftwellStateNone, u"", cloudId);
  }
}

// Sends the destroy for the given cloud first, then one for each other cloud the model lists,
// whether or not it has a job. The job table is left untouched, because recreateJobs reads the old
// states from it afterwards.
void FilesPanelBLMessageProcessor::destroyAllJobs(const std::u16string& cloudId) {
  if (!cloudId.empty()) jobManager_.destroyJob(cloudId, freshGuid());
  for (const std::u16string& other : cloudModel_->getCloudIds()) {
    if (other != cloudId) jobManager_.destroyJob(other, freshGuid());
  }
}

// Works on a copy of the table, so the loop and the result reflect the jobs as they were before
// stopping. Because the trigger is not empty, each cloud's preference is also stored as "off".
// Without forget the entries keep their states for recreateJobs.
bool FilesPanelBLMessageProcessor::stopAllJobs(bool forget) {
  const std::map<std::u16string, std::u16string> stopped = jobs_.jobs();
  for (const auto& [cloudId, state] : stopped) turnSyncOff(false, kTriggerFiles, cloudId, false);
  if (forget) jobs_.takeJobs();
  return !stopped.empty();
}

// The flag is lowered before the destroys go out, since an answer may arrive at once and raise it.
// With cloud A on and cloud B paused, both jobs are created paused, and the create response then
// enables A alone.
void FilesPanelBLMessageProcessor::recreateJobs() {
  flags_.isAwaitedResponseReceived.store(false);
  destroyAllJobs(cloudModel_->getActiveCloudId(false));
  waitForFlag(flags_.isAwaitedResponseReceived, kRecreateWaitRounds);
  // Taking the jobs empties the table. Were the entries still there, startJobCreation would treat
  // each job as existing and send no create request.
  const std::map<std::u16string, std::u16string> previous = jobs_.takeJobs();
  for (const auto& [cloudId, state] : previous) {
    if (state == kJobOn) {
      startJobCreation(cloudId, true, u"");
    } else if (state == kJobPaused) {
      startJobCreation(cloudId, false, u"");
    }
  }
}

// May block the calling thread while it waits for destroy answers. False means that the folder
// relocation failed; a refused job creation does not change the result. An empty triggeredFrom
// skips the cloud list, the analytics event and the final view update, but the preference is
// stored either way.
bool FilesPanelBLMessageProcessor::turnSyncOn(bool isResume, const std::u16string& triggeredFrom,
                                              const std::u16string& cloudId,
                                              bool openFolderAfterwards) {
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  // 1.
  setSyncPreference(cloudId, kJobOn);
  // Set before the relocation branch, because recreateJobs goes by the table and would otherwise
  // bring this cloud back in its former state.
  jobs_.updateJobStateIfPresent(cloudId, kJobOn);
  // 2. Each destroy that stopping sends clears the awaited flag before it goes out, so an answer
  // that arrives at once is not forgotten.
  if (ports->needsFolderRelocation()) {
    stopAllJobs(false);
    if (!ports->relocateSyncFolders()) {
      ports->showMoveFailure(u"");
      // Stopping the jobs lowered this flag. Raising it by hand keeps the next wait from sitting
      // out its rounds after the failed move.
      flags_.isAwaitedResponseReceived.store(true);
      return false;
    }
    // Gives the destroys from stopAllJobs time to be answered before recreateJobs lowers the flag
    // again; a late answer would otherwise pass for one to its own destroys.
    waitForFlag(flags_.isAwaitedResponseReceived, kRelocationWaitRounds);
    recreateJobs();
    return true;
  }
  // 3.
  if (!triggeredFrom.empty()) {
    setSyncPreference(cloudId, kJobOn);
    ports->announceCloudList();
    sendSyncActionEvent(triggeredFrom, isResume ? u"Resume" : u"TurnON");
  }
  // 4.
  jobs_.setOpenFolderAfterEnable(cloudId, openFolderAfterwards);
  // 5. An enable must not overtake a destroy still in flight.
  waitForFlag(flags_.isAwaitedResponseReceived, kEnableWaitRounds);
  // 7. (before 6) Marked before the request goes out, because its response removes the mark and
  // may arrive from inside the send.
  jobs_.markPending(cloudId);
  // 6.
  if (!jobs_.jobState(cloudId)) {
    // The table has no entry here, so startJobCreation goes on to create the job and does not call
    // back into turnSyncOn.
    startJobCreation(cloudId, true, u"");
  } else {
    jobs_.setJobState(cloudId, kJobOn);
    jobManager_.enableJob(cloudId, appletInstanceId());
  }
  // 8.
  if (!triggeredFrom.empty() && !isResume) runViewStateUpdate(DriftwellStateNone, u"", cloudId);
  return true;
}

// A pause disables the job and keeps its entry, and forgetJob has no effect on it. Turning off
// destroys the job, and forgetJob decides whether the entry goes too. With an empty triggeredFrom
// neither the preference nor the cloud list is touched.
void FilesPanelBLMessageProcessor::turnSyncOff(bool isPause, const std::u16string& triggeredFrom,
                                               const std::u16string& cloudId, bool forgetJob) {
  // 1.
  if (!triggeredFrom.empty()) {
    setSyncPreference(cloudId, isPause ? kJobPaused : u"off");
    syncLinkPorts()->announceCloudList();
    sendSyncActionEvent(triggeredFrom, isPause ? u"Pause" : u"TurnOFF");
  }
  if (isPause) {
    // 2. Without a job nothing is sent.
    if (jobs_.updateJobStateIfPresent(cloudId, kJobPaused)) {
      jobManager_.disableJob(cloudId, appletInstanceId());
    }
  } else {
    // 3. The awaited flag is cleared before the destroy goes out: its response sets it.
    cloudModel_->setCloudJobState(cloudId, 3);
    flags_.isAwaitedResponseReceived.store(false);
    jobManager_.destroyJob(cloudId, appletInstanceId());
    // stopAllJobs passes false here, so the entry and its last state outlive the destroy and the
    // job can be recreated from them.
    if (forgetJob) jobs_.removeJob(cloudId);
  }
  // 4.
  jobs_.refreshPendingIfPresent(cloudId);
  // 5.
  if (!triggeredFrom.empty() && !isPause) runViewStateUpdate(DriftwellStateNone, u"", cloudId);
}

// An empty id asks for every job in the table whose state is not empty; a given id is asked for
// without a look at the table.
void FilesPanelBLMessageProcessor::requestQuota(const std::u16string& cloudId) {
  if (!cloudId.empty()) {
    jobManager_.getQuota(cloudId, appletInstanceId());
    return;
  }
  for (const auto& [id, state] : jobs_.jobs()) {
    if (!state.empty()) jobManager_.getQuota(id, appletInstanceId());
  }
}

// The two paths filter differently: a named cloud must have its preference on, while an empty id
// takes each job with a non-empty state, paused ones included. When asked for, the engine
// preferences request goes out before each quota request.
void FilesPanelBLMessageProcessor::refreshQuota(bool askPreferences,
                                                const std::u16string& cloudId) {
  if (!cloudId.empty()) {
    if (preferences_.syncPreference(cloudId) != kJobOn) return;
    if (askPreferences) requestEnginePreferences();
    requestQuota(cloudId);
    return;
  }
  for (const auto& [id, state] : jobs_.jobs()) {
    if (state.empty()) continue;
    if (askPreferences) requestEnginePreferences();
    requestQuota(id);
  }
}

// Picks the recovery from the error type and the action, and for a retry also from the reason. A
// combination not listed here does nothing.
void FilesPanelBLMessageProcessor::syncErrorDialogAction(const std::u16string& cloudId,
                                                         const std::u16string& reason,
                                                         const std::u16string& errorType,
                                                         const std::u16string& action) {
  if (errorType == u"FolderMissing" && action == u"restore") {
    restoreMissingFolder(cloudId);
  } else if (errorType == u"FolderRestoreFailed" && action == u"retry") {
    if (reason == u"RestoreFailureForLocalFolderMissing") {
      restoreMissingFolder(cloudId);
    } else if (reason == u"RestoreFailureForFolderCreation") {
      restoreAfterCreationFailure(cloudId);
    }
  } else if (errorType == u"FolderCreationFailed" && action == u"retry") {
    if (reason == u"JobCreationFailure") {
      // The saved preference decides whether the new job ends up enabled or stays paused, so a
      // retry does not turn on a cloud the user had paused.
      startJobCreation(cloudId, preferences_.syncPreference(cloudId) == kJobOn, u"");
    } else if (reason == u"AccessDeniedFailure") {
      jobManager_.restartJob(cloudId, freshGuid(), u"recommence", *syncLinkPorts());
    }
  } else if (errorType == u"FolderCreationFailed" && action == u"restore") {
    restoreAfterCreationFailure(cloudId);
  }
}

// The dialog appears only when restartJob returns false. Its reason leads a retry through
// syncErrorDialogAction back to this method, so the user can try repeatedly.
void FilesPanelBLMessageProcessor::restoreMissingFolder(const std::u16string& cloudId) {
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  if (jobManager_.restartJob(cloudId, freshGuid(), u"restorefiles", *ports)) return;
  log(kLogTrace, kJobManagerTag,
      u"Showing FolderRestoreFailedDialog due to restoreFailed for Local Folder Missing");
  const SyncFolderPathParts parts =
      splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  ports->showFolderRestoreFailedDialog(cloudId, u"RestoreFailureForLocalFolderMissing", parts.name,
                                       parts.location);
}

// Leaves the restoring to the ports instead of restarting the job. If that fails, the dialog pairs
// the stored folder's name with the user profile folder as its location, not with the stored
// location.
void FilesPanelBLMessageProcessor::restoreAfterCreationFailure(const std::u16string& cloudId) {
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  std::u16string name;
  cloudModel_->getCloudName(cloudId, name);
  if (ports->restoreOnMoveError(cloudId, name)) return;
  log(kLogTrace, kJobManagerTag,
      u"Showing FolderRestoreFailedDialog due to restoreFailed for Folder Creation");
  std::u16string profileFolder;
  GetKnownFolderPath(KnownFolder::kUserProfile, profileFolder);
  const SyncFolderPathParts parts =
      splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  ports->showFolderRestoreFailedDialog(cloudId, u"RestoreFailureForFolderCreation", parts.name,
                                       profileFolder);
}

// Without a command sender this request, like the three below, is dropped silently, and the caller
// is not told.
void FilesPanelBLMessageProcessor::registerObserver() {
  if (commandSender_ == nullptr) return;
  commandSender_->sendToDriftwell(
      kObserverCreateRequest,
      observerCreateRequest(jobManager_.profile().userId, appletInstanceId()));
}

void FilesPanelBLMessageProcessor::destroyObserver() {
  if (commandSender_ == nullptr) return;
  commandSender_->sendToDriftwell(kObserverDestroyRequest,
                                  observerDestroyRequest(freshGuid(), observerId()));
}

void FilesPanelBLMessageProcessor::requestEnginePreferences() {
  if (commandSender_ == nullptr) return;
  commandSender_->sendToDriftwell(kPreferencesGetRequest,
                                  preferencesGetRequest(appletInstanceId()));
}

// Both speeds are sent together from the stored preferences, so a changed value must be stored
// before this call.
void FilesPanelBLMessageProcessor::sendEnginePreferences() {
  if (commandSender_ == nullptr) return;
  commandSender_->sendToDriftwell(
      kPreferencesUpdateRequest,
      preferencesUpdateRequest(appletInstanceId(), preferences_.downloadSpeed(),
                               preferences_.uploadSpeed()));
}

}  // namespace filespanel
