/*
 * Starts, pauses, resumes and destroys the sync engine's job for each cloud, and keeps the job
 * table, the sync preferences and the user interface in step with those requests. User actions run
 * through turnSyncOn and turnSyncOff, while stored state and recreated jobs enter through
 * startJobCreation; all of them end in a request made by jobManager_. Destroys are noted by
 * request id in destroys_, so an enable, a recreation or a folder move can wait for their answers.
 * Notes that an answer looks up or clears must be made before the request is sent, because the
 * answer may arrive from inside the send.
 */
#include "sync/job_lifecycle.h"

#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "host/analytics_event.h"
#include "sync/driftwell_state.h"
#include "sync/engine_requests.h"
#include "sync/sync_folder_path.h"

namespace filespanel {
// Fixed wire texts: the message names, log tags and log lines of this file are what peers and
// log readers match on, byte for byte, misspellings included.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kJobManagerTag = u"JobManager";
// How many one-second rounds each operation waits for the last destroy to be answered.
constexpr int kEnableWaitRounds = 10;
// Running out of these rounds cancels the folder move; the other waits carry on whatever their
// outcome.
constexpr int kRelocationWaitRounds = 5;
constexpr int kRecreateWaitRounds = 2;
constexpr int kReconnectWaitRounds = 2;

std::u16string freshGuid() {
  std::u16string guid;
  CreateGUIDString(guid);
  return guid;
}

}  // namespace

// The callback given to jobManager_ captures this, so the object must stay at one address for as
// long as jobManager_ can call it.
JobLifecycle::JobLifecycle(HostSender& host, HostLinks& links, SyncLinks& ports, CloudModel& clouds,
                           SyncJobRecords& jobs, PanelPreferences& preferences)
    : host_(host),
      links_(links),
      ports_(ports),
      clouds_(clouds),
      jobs_(jobs),
      preferences_(preferences),
      jobManager_(host.hostCallbacks(), links.commandSender(), flags_.isDriftwellAuthorized,
                  [this](const std::u16string& cloudId) { showFolderCreationFailed(cloudId); }) {}

// The handlers capture this, so the object must outlive the table's use of them. Both messages act
// on every job in the table, and their payload is ignored.
void JobLifecycle::registerMessages(HandlerTable& table) {
  table.onData(u"StatusBarResumeSync", [this](HandlerResult result, const std::u16string&) {
    return onStatusBarResumeSync(std::move(result));
  });
  table.onData(u"StatusBarPauseSync", [this](HandlerResult result, const std::u16string&) {
    return onStatusBarPauseSync(std::move(result));
  });
}

HandlerResult JobLifecycle::onStatusBarPauseSync(HandlerResult result) {
  ports_.view->showPausedByUser();
  for (const auto& [cloudId, state] : jobs_.jobs()) {
    // The memory argument has no effect on a pause: turnSyncOff reads it only when it destroys a
    // job.
    turnSyncOff(SyncOffKind::kPause, kTriggerStatusBar, cloudId, JobMemory::kKeep);
  }
  return answer(std::move(result), kStatusSuccess);
}

// Every job in the table is resumed, including one that is already on. The answer is Success
// whatever turnSyncOn returns, and also when there are no jobs.
HandlerResult JobLifecycle::onStatusBarResumeSync(HandlerResult result) {
  ports_.view->showResumedByUser();
  for (const auto& [cloudId, state] : jobs_.jobs()) {
    turnSyncOn(SyncOnKind::kResume, kTriggerStatusBar, cloudId, AfterEnable::kStay);
  }
  return answer(std::move(result), kStatusSuccess);
}

void JobLifecycle::sendSyncActionEvent(const std::u16string& triggeredFrom,
                                       const std::u16string& action) {
  AnalyticsEvent event;
  event.eventCode = u"HUBC_SYNC_ACTION_AND_STATE";
  event.parameters = {{u"HUBC_Action_Triggered_From", triggeredFrom},
                      {u"HUBC_Sync_Action", action},
                      {u"HUBC_Action_Target", u"Files"}};
  sendAnalyticsEvent(host_, event);
}

// Does both halves of a preference change. announceSyncPreference does the first half alone, and
// storeSyncPreferences does the second for a whole list in a single call.
void JobLifecycle::setSyncPreference(const std::u16string& cloudId, const std::u16string& value) {
  announceSyncPreference(cloudId, value);
  ports_.records->storeSyncStatus(cloudId, value);
}

void JobLifecycle::announceSyncPreference(const std::u16string& cloudId,
                                          const std::u16string& value) {
  // The applet message carries no cloud id, so it is sent only for the active cloud; preferences_
  // is updated for any cloud.
  if (cloudId == clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored)) {
    PayloadBuilder data(u"data");
    data.add(u"syncPreference", value);
    host_.sendToApplet(u"FilesPanel_UI", u"1.0", u"ChangeSyncPreference", data.finish());
  }
  preferences_.setSyncPreference(cloudId, value);
}

void JobLifecycle::storeSyncPreferences(const SyncStatusList& preferences) {
  ports_.records->storeSyncStatuses(preferences);
}

// True when the cloud already has a job, which is then switched only if its state differs, or when
// a create request went out. False when the panel is not active or the create could not be sent.
// For example, kPaused for a job that is on pauses it, while kSyncing for the same job does
// nothing.
bool JobLifecycle::startJobCreation(const std::u16string& cloudId, CreatedJob then,
                                    const std::u16string& requestId) {
  if (!ports_.gate->isPanelActive()) {
    host_.log(kLogInfo, kTag,
              u"We can not create job right now as files panel is not yet operational");
    return false;
  }
  const bool syncOn = then == CreatedJob::kSyncing;
  // The existing job is switched instead of created again. turnSyncOn calls back here directly
  // only for a cloud without a job state, so the two do not call each other in circles.
  if (std::optional<std::u16string> state = jobs_.jobState(cloudId)) {
    if (syncOn && *state != kJobOn) {
      turnSyncOn(SyncOnKind::kTurnOn, kTriggerFiles, cloudId, AfterEnable::kStay);
    } else if (!syncOn && *state != kJobPaused) {
      turnSyncOff(SyncOffKind::kPause, kTriggerFiles, cloudId, JobMemory::kKeep);
    }
    return true;
  }
  // The job is always created paused; the create response enables it or keeps it paused.
  jobs_.setSyncOnAfterCreate(cloudId, syncOn);
  // Once this entry exists, a later call for the same cloud takes the branch above instead of
  // sending a second create.
  jobs_.setJobState(cloudId, kJobPaused);
  const std::u16string id = requestId.empty() ? freshGuid() : requestId;
  std::u16string syncUrl;
  std::u16string viewUrl;
  const CloudRecord cloud = clouds_.getCloudRecord(cloudId);
  // For the public cloud both addresses stay empty; its record is still passed along in the
  // request.
  if (cloudId != kPublicCloudIdentifier) {
    syncUrl = cloud.filesSyncUri;
    viewUrl = cloud.fileViewUri;
  }
  // Raised before the request goes out: a host may deliver the create response from inside the
  // send, and that response clears the flag.
  const bool wasWaiting = flags_.isWaitingForUpdateActiveCloudCompleted.exchange(true);
  // The local pointer keeps the folder manager alive while createJob works with a plain reference
  // to it.
  const std::shared_ptr<SyncFolders> folders = ports_.folders.get();
  if (!jobManager_.createJob(cloudId, id, syncUrl, viewUrl, kDefaultPersistencePolicy, cloud,
                             *folders)) {
    // Nothing went out, so the entry is taken back; left in place, it would make the next call
    // take the job as existing. The flag returns to its earlier value rather than to false, so a
    // wait begun by another create stays in force.
    jobs_.removeJob(cloudId);
    flags_.isWaitingForUpdateActiveCloudCompleted.store(wasWaiting);
    return false;
  }
  return true;
}

// jobManager_ calls this through the callback set in the constructor. The reason text must match
// the one syncErrorDialogAction compares on a retry, which starts the creation again.
void JobLifecycle::showFolderCreationFailed(const std::u16string& cloudId) {
  const SyncFolderPathParts parts =
      splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  ports_.dialogs->showFolderCreationFailedDialog(cloudId, u"JobCreationFailure", parts.name,
                                                 parts.location);
}

void JobLifecycle::applyStoredSyncState(const std::u16string& cloudId) {
  if (cloudId.empty()) return;
  std::u16string status;
  // A status that cannot be read is no reason to change the job: nothing is done until it can.
  if (ports_.records->readSyncStatus(cloudId, status) != StoreRead::kFound) return;
  if (status == kJobOn) {
    startJobCreation(cloudId, CreatedJob::kSyncing, u"");
  } else if (status == kJobPaused) {
    startJobCreation(cloudId, CreatedJob::kPaused, u"");
  } else {
    // Any other stored value, such as the "off" that turnSyncOff writes, neither creates nor stops
    // a job; only the view is updated.
    ports_.view->updateViewState(DriftwellStateNone, StatusFields(), cloudId);
  }
}

std::vector<std::u16string> JobLifecycle::destroyAllJobs(const std::u16string& cloudId) {
  return destroyJobsOf(cloudId, JobsKept::kNone);
}

// Sends a destroy for the given cloud first and then for the other known clouds, each once: with B
// given and A, B, C known, the order is B, A, C. The given cloud need not be among the known ones.
// The result holds the ids of the requests that went out, ready for waitForDestroys; the job table
// is not changed.
std::vector<std::u16string> JobLifecycle::destroyJobsOf(const std::u16string& cloudId,
                                                        JobsKept kept) {
  std::vector<std::u16string> sent;
  const auto destroy = [&](const std::u16string& id) {
    // With kThisSessions, a cloud that has an entry in the job table keeps its job.
    if (kept == JobsKept::kThisSessions && jobs_.jobState(id)) return;
    std::u16string requestId = destroyJob(id);
    if (!requestId.empty()) sent.push_back(std::move(requestId));
  };
  if (!cloudId.empty()) destroy(cloudId);
  for (const std::u16string& other : clouds_.getCloudIds()) {
    if (other != cloudId) destroy(other);
  }
  return sent;
}

// The folder paths are read before any destroy is sent, so that destroyedJobFolder can answer from
// this snapshot during the wait, whatever the store says by then. If the read fails, the destroys
// still go out and destroyedJobFolder falls back to the store.
void JobLifecycle::destroyAllJobsAndWait(const std::u16string& cloudId) {
  std::map<std::u16string, std::u16string> folders;
  const bool read = ports_.records->readSyncFolderPaths(folders);
  {
    MutexLock lock(destroyFoldersMutex_);
    ++destroyWaits_;
    if (read) {
      for (auto& [id, folder] : folders) destroyFolders_.insert_or_assign(id, std::move(folder));
    }
  }
  // The mutex is not held here. destroyedJobFolder takes the same mutex, so a thread calling it
  // would otherwise be blocked until the wait ended.
  waitForDestroys(destroyJobsOf(cloudId, JobsKept::kThisSessions), kReconnectWaitRounds);
  MutexLock lock(destroyFoldersMutex_);
  // Calls may overlap, and the notes are shared. With two waits running, the first to end takes
  // the count from 2 to 1 and leaves the notes; the second takes it to 0 and clears them.
  if (--destroyWaits_ == 0) destroyFolders_.clear();
}

// A noted path is handed out once: it is moved out and erased, so a second call for the same cloud
// reads the store. The store is read after the mutex is released.
StoreRead JobLifecycle::destroyedJobFolder(const std::u16string& cloudId, std::u16string& folder) {
  {
    MutexLock lock(destroyFoldersMutex_);
    auto noted = destroyFolders_.find(cloudId);
    if (noted != destroyFolders_.end()) {
      folder = std::move(noted->second);
      destroyFolders_.erase(noted);
      return StoreRead::kFound;
    }
  }
  return ports_.records->readSyncFolderPath(cloudId, folder);
}

std::vector<std::u16string> JobLifecycle::stopAllJobs(JobMemory memory) {
  const std::map<std::u16string, std::u16string> stopped = jobs_.jobs();
  std::vector<std::u16string> sent;
  // A stop for a move is the panel's own: the user's preference, the analytics and the cloud list
  // other products see stay as they were, so a move that fails does not leave sync switched off.
  for (const auto& [cloudId, state] : stopped) {
    // Each stop keeps its table entry even when the caller wants the jobs forgotten; the whole
    // table is then emptied in one step after the loop.
    std::u16string requestId =
        turnSyncOff(SyncOffKind::kTurnOff, kTriggerNone, cloudId, JobMemory::kKeep);
    if (!requestId.empty()) sent.push_back(std::move(requestId));
  }
  if (memory == JobMemory::kForget) jobs_.takeJobs();
  return sent;
}

AnswerOutcome JobLifecycle::waitForDestroys(const std::vector<std::u16string>& requestIds,
                                            int rounds) {
  return destroys_.waitFor(requestIds, rounds);
}

// Destroys the jobs of all known clouds, active cloud first, then creates those in the table again
// in their recorded state. The outcome of the wait is not checked, so creation goes ahead even if
// no answer came in time.
void JobLifecycle::recreateJobs() {
  waitForDestroys(destroyAllJobs(clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored)),
                  kRecreateWaitRounds);
  // The table must be emptied before the loop, because startJobCreation takes an entry as a job
  // that exists and would send no create. Entries that are neither on nor paused are dropped here.
  const std::map<std::u16string, std::u16string> previous = jobs_.takeJobs();
  for (const auto& [cloudId, state] : previous) {
    if (state == kJobOn) {
      startJobCreation(cloudId, CreatedJob::kSyncing, u"");
    } else if (state == kJobPaused) {
      startJobCreation(cloudId, CreatedJob::kPaused, u"");
    }
  }
}

// False only when a needed folder move did not take place. True means the steps were carried out,
// not that the engine has enabled the job, which its response tells later.
bool JobLifecycle::turnSyncOn(SyncOnKind kind, const std::u16string& triggeredFrom,
                              const std::u16string& cloudId, AfterEnable after) {
  const std::shared_ptr<SyncFolders> folders = ports_.folders.get();
  setSyncPreference(cloudId, kJobOn);
  // Set before a possible move, because recreateJobs brings each job back in the state recorded
  // here: a paused job marked on now returns syncing.
  jobs_.updateJobStateIfPresent(cloudId, kJobOn);
  // Folders that must move first take every job down, move, and bring the jobs back. Nothing
  // moves until the engine has confirmed every stop: a job still syncing a folder renamed from
  // under it could take the vanished files as deleted.
  if (folders->needsFolderRelocation()) {
    const AnswerOutcome stops =
        waitForDestroys(stopAllJobs(JobMemory::kKeep), kRelocationWaitRounds);
    if (stops != AnswerOutcome::kConfirmed) {
      host_.log(kLogWarning, kTag,
                u"The sync engine did not confirm that the jobs stopped; the "
                u"sync folders stay where they are");
      // Some stops may have taken effect, so the jobs are created again, over folders that have
      // not moved.
      recreateJobs();
      ports_.dialogs->showMoveFailure(u"");
      return false;
    }
    if (!folders->relocateSyncFolders()) {
      ports_.dialogs->showMoveFailure(u"");
      return false;
    }
    recreateJobs();
    return true;
  }
  if (!triggeredFrom.empty()) {
    setSyncPreference(cloudId, kJobOn);
    ports_.filesService->announceCloudList();
    sendSyncActionEvent(triggeredFrom, kind == SyncOnKind::kResume ? u"Resume" : u"TurnON");
  }
  // Written for kStay too, as false, rather than left at what an earlier call set.
  jobs_.setOpenFolderAfterEnable(cloudId, after == AfterEnable::kOpenFolder);
  // An enable must not overtake a destroy of this cloud's job still in flight.
  destroys_.waitForCloud(cloudId, kEnableWaitRounds);
  // Marked before the request goes out, because its response removes the mark and may arrive
  // from inside the send.
  jobs_.markPending(cloudId);
  // Asked after the wait, so what counts is the entry as it stands once the destroy is answered or
  // the rounds have run out. Without an entry the job is created first, and its create response
  // does the enabling.
  if (!jobs_.jobState(cloudId)) {
    startJobCreation(cloudId, CreatedJob::kSyncing, u"");
  } else {
    jobs_.setJobState(cloudId, kJobOn);
    jobManager_.enableJob(cloudId, host_.appletInstanceId());
  }
  // A resume leaves the view alone, since onStatusBarResumeSync has already shown its own state
  // there.
  if (!triggeredFrom.empty() && kind != SyncOnKind::kResume) {
    ports_.view->updateViewState(DriftwellStateNone, StatusFields(), cloudId);
  }
  return true;
}

// Returns the id of the destroy request, for waitForDestroys. It is empty for a pause, which sends
// no destroy, and when the destroy could not be sent. An empty trigger marks a stop the user did
// not ask for: preference, cloud list, analytics and view are then left alone.
std::u16string JobLifecycle::turnSyncOff(SyncOffKind kind, const std::u16string& triggeredFrom,
                                         const std::u16string& cloudId, JobMemory memory) {
  std::u16string destroyId;
  const bool isPause = kind == SyncOffKind::kPause;
  if (!triggeredFrom.empty()) {
    setSyncPreference(cloudId, isPause ? kJobPaused : u"off");
    // The user's choice is newer than an enable that failed before it: no recovery may undo it.
    jobs_.removeFailedEnable(cloudId);
    ports_.filesService->announceCloudList();
    sendSyncActionEvent(triggeredFrom, isPause ? u"Pause" : u"TurnOFF");
  }
  if (isPause) {
    // Without a job nothing is sent.
    if (jobs_.updateJobStateIfPresent(cloudId, kJobPaused)) {
      jobManager_.disableJob(cloudId, host_.appletInstanceId());
    }
  } else {
    clouds_.setCloudJobState(cloudId, kCloudJobSettled);
    destroyId = destroyJob(cloudId);
    // With kKeep the entry still holds the state from before the stop, and recreateJobs relies on
    // it to restore the job.
    if (memory == JobMemory::kForget) jobs_.removeJob(cloudId);
  }
  jobs_.refreshPendingIfPresent(cloudId);
  if (!triggeredFrom.empty() && !isPause) {
    ports_.view->updateViewState(DriftwellStateNone, StatusFields(), cloudId);
  }
  return destroyId;
}

void JobLifecycle::requestQuota(const std::u16string& cloudId) {
  if (!cloudId.empty()) {
    jobManager_.getQuota(cloudId, host_.appletInstanceId());
    return;
  }
  for (const auto& [id, state] : jobs_.jobs()) {
    if (!state.empty()) jobManager_.getQuota(id, host_.appletInstanceId());
  }
}

// A named cloud is asked about only if its preference is on. With an empty id the preference is
// not consulted: every job with a non-empty state is asked about, so a paused job is skipped when
// named but included here.
void JobLifecycle::refreshQuota(EnginePreferences preferences, const std::u16string& cloudId) {
  const bool askPreferences = preferences == EnginePreferences::kAskAgain;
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

void JobLifecycle::requestFolderPath(const std::u16string& cloudId, const std::u16string& url) {
  // The id is tied to the cloud before the request goes out, so an answer from inside the send
  // already finds it. If nothing was sent, the note is dropped, as no answer will come for it.
  const std::u16string requestId = openRequests_.expect(cloudId);
  if (!jobManager_.getPath(cloudId, requestId, url)) openRequests_.forget(requestId);
}

void JobLifecycle::requestUrl(const std::u16string& cloudId, const std::u16string& action,
                              const std::u16string& path) {
  const std::u16string requestId = openRequests_.expect(cloudId);
  if (!jobManager_.getUrl(cloudId, requestId, action, path)) openRequests_.forget(requestId);
}

std::u16string JobLifecycle::destroyJob(const std::u16string& cloudId) {
  // Noted before it goes out: a host may deliver the answer from inside the send.
  std::u16string requestId = destroys_.expect(cloudId);
  if (jobManager_.destroyJob(cloudId, requestId)) return requestId;
  // Without this, a later turnSyncOn for the cloud would spend its rounds waiting for an answer
  // that cannot come.
  destroys_.forget(requestId);
  return u"";
}

// Only restoring a missing folder from its first dialog passes its result on. Every other
// combination returns true, including a retry that fails again and one that matches no branch.
bool JobLifecycle::syncErrorDialogAction(const std::u16string& cloudId,
                                         const std::u16string& reason,
                                         const std::u16string& errorType,
                                         const std::u16string& action) {
  if (errorType == u"FolderMissing" && action == u"restore") {
    return restoreMissingFolder(cloudId);
  }
  if (errorType == u"FolderRestoreFailed" && action == u"retry") {
    if (reason == u"RestoreFailureForLocalFolderMissing") {
      restoreMissingFolder(cloudId);
    } else if (reason == u"RestoreFailureForFolderCreation") {
      restoreAfterCreationFailure(cloudId);
    }
  } else if (errorType == u"FolderCreationFailed" && action == u"retry") {
    // A job that was never created is created anew, syncing or paused as the preference says;
    // after a denied access the job is restarted instead.
    if (reason == u"JobCreationFailure") {
      startJobCreation(cloudId,
                       preferences_.syncPreference(cloudId) == kJobOn ? CreatedJob::kSyncing
                                                                      : CreatedJob::kPaused,
                       u"");
    } else if (reason == u"AccessDeniedFailure") {
      jobManager_.restartJob(cloudId, freshGuid(), u"recommence", *ports_.folders.get());
    }
  } else if (errorType == u"FolderCreationFailed" && action == u"restore") {
    restoreAfterCreationFailure(cloudId);
  }
  return true;
}

// On failure the dialog gets the reason that leads a retry back to this method, so the user can
// try repeatedly.
bool JobLifecycle::restoreMissingFolder(const std::u16string& cloudId) {
  if (jobManager_.restartJob(cloudId, freshGuid(), u"restorefiles", *ports_.folders.get())) {
    return true;
  }
  host_.log(kLogTrace, kJobManagerTag,
            u"Showing FolderRestoreFailedDialog due to restoreFailed for Local Folder Missing");
  const SyncFolderPathParts parts =
      splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  ports_.dialogs->showFolderRestoreFailedDialog(cloudId, u"RestoreFailureForLocalFolderMissing",
                                                parts.name, parts.location);
  return false;
}

void JobLifecycle::restoreAfterCreationFailure(const std::u16string& cloudId) {
  const std::shared_ptr<SyncErrorDialogs> dialogs = ports_.dialogs.get();
  std::u16string name;
  clouds_.getCloudName(cloudId, name);
  if (dialogs->restoreOnMoveError(cloudId, name)) return;
  host_.log(kLogTrace, kJobManagerTag,
            u"Showing FolderRestoreFailedDialog due to restoreFailed for Folder Creation");
  std::u16string profileFolder;
  GetKnownFolderPath(KnownFolder::kUserProfile, profileFolder);
  const SyncFolderPathParts parts =
      splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  // Only the folder's name comes from the stored location; the place shown is the user's profile
  // folder, not the stored parent folder.
  dialogs->showFolderRestoreFailedDialog(cloudId, u"RestoreFailureForFolderCreation", parts.name,
                                         profileFolder);
}

void JobLifecycle::openFolder(const std::u16string& cloudId, const std::u16string& path) {
  host_.log(kLogFine, u"FilesAppUIDriftwellMessageProcessor",
            u"Recieved openTYFolder request for cloudId : %s", cloudId);
  const std::shared_ptr<SyncFolders> folders = ports_.folders.get();
  // Showing a particular path ends here and is not counted as an open-folder event.
  if (!path.empty()) {
    folders->showPathInSyncFolder(cloudId, path);
    return;
  }
  folders->openSyncFolder(cloudId);
  sendAnalyticsEvent(host_, u"HUBC_FILES_OPEN_FOLDER");
}

// Asks for the address of the cloud's root, "/". The request is made for any action, but only
// "view" is counted as a website launch.
void JobLifecycle::launchWebsite(const std::u16string& cloudId, const std::u16string& action) {
  requestUrl(cloudId, action, u"/");
  if (action == u"view") {
    sendAnalyticsEvent(host_, u"HUBC_FILES_LAUNCH_WEBSITE");
  }
}

void JobLifecycle::registerObserver() {
  links_.commandSender().sendToDriftwell(
      kObserverCreateRequest,
      observerCreateRequest(jobManager_.profile().userId, host_.appletInstanceId()));
}

// observerId() copies the id and releases its lock before the send. The recorded id stays until
// forgetObserver clears it or observerCreated replaces it.
void JobLifecycle::destroyObserver() {
  links_.commandSender().sendToDriftwell(kObserverDestroyRequest,
                                         observerDestroyRequest(freshGuid(), observerId()));
}

void JobLifecycle::requestEnginePreferences() {
  links_.commandSender().sendToDriftwell(kPreferencesGetRequest,
                                         preferencesGetRequest(host_.appletInstanceId()));
}

// Both speeds are read at the time of the call, so a change must reach preferences_ before this is
// called.
void JobLifecycle::sendEnginePreferences() {
  links_.commandSender().sendToDriftwell(
      kPreferencesUpdateRequest,
      preferencesUpdateRequest(host_.appletInstanceId(), preferences_.downloadSpeed(),
                               preferences_.uploadSpeed()));
}

void JobLifecycle::observerCreated(const std::u16string& observerId) {
  MutexLock lock(observerMutex_);
  observerId_ = observerId;
}

void JobLifecycle::forgetObserver() {
  MutexLock lock(observerMutex_);
  observerId_.clear();
}

// Returns a copy taken under the lock, so the caller can use it while another thread records or
// clears the id.
std::u16string JobLifecycle::observerId() const {
  MutexLock lock(observerMutex_);
  return observerId_;
}

}  // namespace filespanel
