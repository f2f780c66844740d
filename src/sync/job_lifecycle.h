// JobLifecycle: when a cloud's sync job is created, enabled, paused, destroyed or recreated; the
// quota requests; the answers to the sync error dialogs; the observer and engine-preference
// requests; and the two status-bar buttons. The engine's answers come back through EngineAnswers.
//
// It owns the flags that order the job requests against the engine's answers. Shared between
// handler threads: the flags are atomics, the records it uses guard themselves, and no lock is
// held while it sends or waits.
#pragma once

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "cloud/cloud_model.h"
#include "foundation/mutex.h"
#include "host/host_links.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "sync/awaited_answers.h"
#include "sync/job_manager.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"

namespace filespanel {

// Where a user's action came from; it names the analytics event's trigger. The panel's own
// bookkeeping passes kTriggerNone, which stores no preference and sends no analytics event.
inline constexpr const char16_t* kTriggerNone = u"";
inline constexpr const char16_t* kTriggerFiles = u"Files";
inline constexpr const char16_t* kTriggerStatusBar = u"StatusBar";
inline constexpr const char16_t* kTriggerSettings = u"Settings";

enum class SyncOnKind { kTurnOn, kResume };
enum class SyncOffKind { kTurnOff, kPause };
enum class AfterEnable { kStay, kOpenFolder };
enum class JobMemory { kKeep, kForget };
// What the create response does with the job it created.
enum class CreatedJob { kPaused, kSyncing };
enum class EnginePreferences { kKeep, kAskAgain };

// The flags of the job lifecycle that other features read.
struct JobFlags {
  // A create request is out and its response has not come.
  std::atomic<bool> isWaitingForUpdateActiveCloudCompleted{false};
  // The sync engine has granted authorization; job requests wait for it.
  std::atomic<bool> isDriftwellAuthorized{false};
};

class JobLifecycle {
 public:
  JobLifecycle(HostSender& host, HostLinks& links, SyncLinks& ports, CloudModel& clouds,
               SyncJobRecords& jobs, PanelPreferences& preferences);

  void registerMessages(HandlerTable& table);

  // False when the panel is not operational or the request could not be sent. A cloud that has a
  // job already only has its sync turned on or paused.
  bool startJobCreation(const std::u16string& cloudId, CreatedJob then,
                        const std::u16string& requestId);
  // Creates the job the local store remembers for the cloud, or shows the cloud's view when the
  // stored status is neither on nor paused.
  void applyStoredSyncState(const std::u16string& cloudId);
  // Destroys the job of `cloudId` first, then those of every other cloud; answers the request ids
  // of the destroys that went out.
  std::vector<std::u16string> destroyAllJobs(const std::u16string& cloudId);
  // Destroys the jobs an earlier session left at the engine, as destroyAllJobs does, then waits
  // briefly for the answers. A job this session has created since its jobs were forgotten (a cloud
  // chosen meanwhile on another thread) stays: destroying it would leave its enable to fail.
  void destroyAllJobsAndWait(const std::u16string& cloudId);
  // Turns every job off; answers the request ids of the destroys that went out.
  std::vector<std::u16string> stopAllJobs(JobMemory memory);
  // Waits until the engine has answered every destroy of `requestIds`, or `rounds` one-second
  // rounds pass.
  AnswerOutcome waitForDestroys(const std::vector<std::u16string>& requestIds, int rounds);
  // Destroys every job, waits for the answers, and creates them again in their last state.
  void recreateJobs();
  bool turnSyncOn(SyncOnKind kind, const std::u16string& triggeredFrom,
                  const std::u16string& cloudId, AfterEnable after);
  // Answers the request id of the destroy a turn-off sent (empty for a pause or when none went).
  std::u16string turnSyncOff(SyncOffKind kind, const std::u16string& triggeredFrom,
                             const std::u16string& cloudId, JobMemory memory);
  // Empty cloud id: every cloud that has a job.
  void requestQuota(const std::u16string& cloudId);
  // Only for clouds whose sync is on.
  void refreshQuota(EnginePreferences preferences, const std::u16string& cloudId);
  // False only when a missing folder's restore could not restart the job.
  bool syncErrorDialogAction(const std::u16string& cloudId, const std::u16string& reason,
                             const std::u16string& errorType, const std::u16string& action);
  // Tells the UI when the cloud is the active one, keeps the value and stores it.
  void setSyncPreference(const std::u16string& cloudId, const std::u16string& value);
  // The same for a list whose values were stored already (`storeSyncPreferences`).
  void announceSyncPreference(const std::u16string& cloudId, const std::u16string& value);
  void storeSyncPreferences(const SyncStatusList& preferences);
  // Opens the cloud's sync folder, or shows `path` inside it.
  void openFolder(const std::u16string& cloudId, const std::u16string& path);
  void launchWebsite(const std::u16string& cloudId, const std::u16string& action);
  // Asks the engine for the address of `path` in the cloud for `action`; its answer opens it.
  void requestUrl(const std::u16string& cloudId, const std::u16string& action,
                  const std::u16string& path);
  // Asks the engine where the cloud's folder `url` is on disk; its answer opens it.
  void requestFolderPath(const std::u16string& cloudId, const std::u16string& url);
  // True once for the answer to a URL or path request the panel sent about `cloudId`: only such
  // an answer may open anything.
  bool takeOpenRequest(const std::u16string& requestId, const std::u16string& cloudId) {
    return openRequests_.settle(requestId, cloudId, true);
  }
  // A destroy with a fresh request id, which it answers (empty when it could not be sent).
  std::u16string destroyJob(const std::u16string& cloudId);

  // The requests that carry no job header and wait for no authorization.
  void registerObserver();
  void destroyObserver();
  void requestEnginePreferences();
  void sendEnginePreferences();
  void observerCreated(const std::u16string& observerId);
  void forgetObserver();
  std::u16string observerId() const;

  JobManager& jobManager() { return jobManager_; }
  const JobFlags& flags() const { return flags_; }
  // The engine's answers settle what the requests wait for.
  void setAuthorized(bool authorized) { flags_.isDriftwellAuthorized.store(authorized); }
  // The engine answered a destroy; true when it was one the panel sent and had not heard of yet.
  bool destroyAnswered(const std::u16string& requestId, const std::u16string& cloudId,
                       bool confirmed) {
    return destroys_.settle(requestId, cloudId, confirmed);
  }
  // The sync folder of a cloud whose destroy was answered, to mark it offline: the one read for
  // every cloud when destroyAllJobsAndWait sent them all, else read now.
  StoreRead destroyedJobFolder(const std::u16string& cloudId, std::u16string& folder);
  // The destroys sent and not yet answered or given up (tests and soaks).
  size_t destroysNoted() const { return destroys_.size(); }
  void createAnswered() { flags_.isWaitingForUpdateActiveCloudCompleted.store(false); }

 private:
  enum class JobsKept { kNone, kThisSessions };
  std::vector<std::u16string> destroyJobsOf(const std::u16string& cloudId, JobsKept kept);
  HandlerResult onStatusBarPauseSync(HandlerResult result);
  HandlerResult onStatusBarResumeSync(HandlerResult result);
  void sendSyncActionEvent(const std::u16string& triggeredFrom, const std::u16string& action);
  bool restoreMissingFolder(const std::u16string& cloudId);
  void restoreAfterCreationFailure(const std::u16string& cloudId);
  void showFolderCreationFailed(const std::u16string& cloudId);

  HostSender& host_;
  HostLinks& links_;
  SyncLinks& ports_;
  CloudModel& clouds_;
  SyncJobRecords& jobs_;
  PanelPreferences& preferences_;
  JobFlags flags_;
  JobManager jobManager_;
  AwaitedAnswers destroys_;
  // The URL and path requests whose answers may open an address or a folder.
  AwaitedAnswers openRequests_;

  mutable Mutex observerMutex_;
  std::u16string observerId_ GUARDED_BY(observerMutex_);
  // While destroyAllJobsAndWait waits (on any thread), the sync folders of the clouds whose
  // destroys it sent, read in one statement: a sign-in's thousand answers would otherwise read the
  // store once each. An entry goes with its answer; the folders go when the last wait ends.
  Mutex destroyFoldersMutex_;
  std::unordered_map<std::u16string, std::u16string> destroyFolders_
      GUARDED_BY(destroyFoldersMutex_);
  int destroyWaits_ GUARDED_BY(destroyFoldersMutex_) = 0;
};

}  // namespace filespanel
