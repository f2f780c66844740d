// EngineAnswers: the sync engine's answers to the job requests and its notifications — status
// (through the status intake), status responses, quota, progress, engine preferences,
// enable/disable, create, destroy, restart, observer, URL, path, menu selection, authorization
// and ping. Each handler parses the engine's document, then calls the feature that acts on it.
//
// A message that names a cloud is acted on only for a cloud the panel knows: one of the user's
// clouds, or one it has a job or an outstanding request for. The answers about a job (create,
// enable, disable) need the job or the request itself. Any other cloud's message is answered
// "Failure", logged once per kind and kept nowhere, so no peer's ids grow a record or make a
// handler wait for an authorization nobody asked for.
//
// Shared between handler threads: its counters are atomics, the bucket id is guarded by
// mutex_, and no lock is held while it sends.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/mutex.h"
#include "foundation/xml_parser.h"
#include "host/host_links.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "sync/cloud_sync_state.h"
#include "sync/job_lifecycle.h"
#include "sync/known_clouds.h"
#include "sync/status_intake.h"
#include "sync/status_processor.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"

namespace filespanel {

class EngineAnswers {
 public:
  EngineAnswers(HostSender& host, HostLinks& links, SyncLinks& ports, JobLifecycle& lifecycle,
                CloudModel& clouds, CloudSyncStates& states, SyncJobRecords& jobs,
                PanelPreferences& preferences, KnownClouds& known, StatusIntake& intake,
                StatusProcessor& processor);

  void registerMessages(HandlerTable& table);

  // After the UI quits, the next status response that reports lost connectivity notifies as
  // a status would; any other response clears the request.
  void notifyOfflineOnNextResponse() { notifyOfflineAfterUIQuit_.store(true); }
  bool notifiesOfflineOnNextResponse() const { return notifyOfflineAfterUIQuit_.load(); }
  // Create retries after "remote_path_conflict"; only a successful create resets it.
  int32_t remotePathConflictRetries() const { return remotePathConflictRetries_.load(); }
  // The bucket id the engine's authorization grant named.
  std::u16string userBucketId() const;
  void forgetUserBucketId();

 private:
  HandlerResult onJobStatus(HandlerResult result, std::u16string_view data);
  HandlerResult onJobStatusResponse(HandlerResult result, const std::u16string& data);
  HandlerResult onQuota(HandlerResult result, const std::u16string& data);
  HandlerResult onProgress(HandlerResult result, const std::u16string& data);
  HandlerResult onEnginePreferences(HandlerResult result, const std::u16string& data);
  HandlerResult onEnginePreferencesSaved(HandlerResult result, const std::u16string& data);
  HandlerResult onEnableDisable(HandlerResult result, const std::u16string& data);
  HandlerResult onJobCreated(HandlerResult result, const std::u16string& data);
  HandlerResult onJobDestroyed(HandlerResult result, const std::u16string& data);
  HandlerResult onJobRestarted(HandlerResult result, const std::u16string& data);
  HandlerResult onObserverCreated(HandlerResult result, const std::u16string& data);
  HandlerResult onUrl(HandlerResult result, const std::u16string& data);
  HandlerResult onPath(HandlerResult result, const std::u16string& data);
  HandlerResult onMenuSelected(HandlerResult result, const std::u16string& data);
  HandlerResult onAuthGranted(HandlerResult result, const std::u16string& data);
  HandlerResult onAuthWithdrawn(HandlerResult result, const std::u16string& data);
  HandlerResult onPing(HandlerResult result, const std::u16string& data);

  // The create failed: retry once after a remote path conflict, otherwise give the job up.
  void handleFailedCreate(const std::u16string& cloudId, const StatusFields& answerFields);
  // Reads a job answer; one that is not XML is logged with `context` as its error context.
  bool parseJobAnswer(StatusFields& fields, const std::u16string& data, const char16_t* context);
  void sendUpdatePreferences(const std::u16string& cloudId, const std::u16string& sync);
  // Asks the engine for the cloud's status, noting how many of its reports had come by then.
  void askStatus(const std::u16string& cloudId);
  // What askStatus noted for the request `requestId` (nothing for a request it did not send).
  std::optional<uint64_t> takeStatusAsked(const std::u16string& requestId);

  HostSender& host_;
  HostLinks& links_;
  SyncLinks& ports_;
  JobLifecycle& lifecycle_;
  CloudModel& clouds_;
  CloudSyncStates& states_;
  SyncJobRecords& jobs_;
  PanelPreferences& preferences_;
  KnownClouds& known_;
  StatusIntake& intake_;
  StatusProcessor& processor_;

  std::atomic<bool> notifyOfflineAfterUIQuit_{false};
  std::atomic<int32_t> remotePathConflictRetries_{0};
  mutable Mutex mutex_;
  std::u16string userBucketId_ GUARDED_BY(mutex_);
  // The status requests not yet answered, by request id, the oldest first; bounded.
  std::map<std::u16string, uint64_t> statusAsked_ GUARDED_BY(mutex_);
  std::deque<std::u16string> statusAskedOrder_ GUARDED_BY(mutex_);
  // Menu selections that came before the engine's authorization; their URL requests go out when
  // it comes, on the grant's thread, so no delivery thread waits for it.
  struct MenuSelection {
    std::u16string cloudId, action, path;
  };
  std::deque<MenuSelection> earlySelections_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
