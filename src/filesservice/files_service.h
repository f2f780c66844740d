// FilesService: what other products of the host ask the panel through the command centre —
// whether files sync is on for a cloud, to turn it on or off, and the list of clouds — and what it
// tells them unasked: the cloud list after a change, and the late answers of the requests that
// waited for the sync engine. It is the sync features' FilesServiceEvents.
//
// Ids from outside act only on what exists: a request that would change sync must name a cloud of
// the user's cloud list, and the waiting requests are kept per cloud, at most kPendingRequestsKept
// of them, each answered once with the outcome of its own cloud. Shared between handler threads:
// the waiting requests are guarded by mutex_, which is never held while it sends or while the job
// lifecycle runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cloud/cloud_model.h"
#include "filesservice/files_service_documents.h"
#include "foundation/mutex.h"
#include "foundation/xml_parser.h"
#include "host/host_links.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "session/panel_session.h"
#include "sync/files_service_events.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_job_records.h"

namespace filespanel {

// Why the panel cannot serve a request: the error's id and message as other products read them.
struct FilesServiceError {
  std::u16string id;
  std::u16string message;
};

class FilesService : public FilesServiceEvents {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    const SessionFlags& session;
    CloudModel& clouds;
    PanelPreferences& preferences;
    JobLifecycle& lifecycle;
    SyncJobRecords& jobs;
  };

  // A set request that would wait beyond this many is refused at once: the engine has left that
  // many enables unanswered.
  static constexpr size_t kPendingRequestsKept = 64;

  explicit FilesService(Collaborators collaborators);

  void registerMessages(HandlerTable& table);

  // False, with the error to answer, when no user is signed in, the sync engine is not running or
  // the panel is frozen (checked in that order).
  bool checkFilesServiceAvailable(FilesServiceError& error) const;
  // Broadcasts the cloud list to other products; false without sending while unavailable.
  bool announceCloudsList();
  // Answers every request waiting for an enable of `cloudId`, each once, with that cloud's outcome.
  void answerPendingSyncStatusRequests(const std::u16string& cloudId, SwitchOutcome outcome);
  size_t pendingRequestCount() const;

  // FilesServiceEvents.
  void announceCloudList() override { announceCloudsList(); }
  void reportSyncSwitchResult(const std::u16string& cloudId, SyncSwitch which,
                              SwitchOutcome outcome) override;

 private:
  // Where an answer goes: the request's source, whose instance the answer leaves empty.
  struct Requester {
    std::u16string id;
    std::u16string version;
  };
  struct PendingSyncStatusRequest {
    uint64_t ticket = 0;
    std::u16string requestId;
    Requester requester;
  };
  struct SetRequest {
    std::u16string requestId;
    std::u16string sync;
    std::u16string cloudId;
    Requester requester;
  };

  HandlerResult onGetFilesSyncStatus(HandlerResult result, const Message& message);
  HandlerResult onSetFilesSyncStatus(HandlerResult result, const Message& message);
  HandlerResult onGetCloudsList(HandlerResult result, const Message& message);

  // The request's data parsed, its request id read: false (logged, nothing answered) when either
  // fails. An unavailable panel is answered here with its error.
  bool readRequest(const Message& message, const char16_t* answerName, XMLParser& parser,
                   std::u16string& requestId);
  // The same for the two questions, which are not answered without a request id either.
  bool readQuery(const Message& message, const char16_t* answerName, XMLParser& parser,
                 std::u16string& requestId);
  void setFilesSyncStatus(const SetRequest& request);
  void turnOn(const SetRequest& request);
  void turnOff(const SetRequest& request);
  std::u16string cloudIdOfRequest(XMLParser& parser);
  bool isSyncOn(const std::u16string& cloudId);

  std::optional<uint64_t> addPending(const SetRequest& request);
  std::optional<PendingSyncStatusRequest> takePending(const std::u16string& cloudId,
                                                      uint64_t ticket);
  void send(const Requester& requester, const char16_t* name, const std::u16string& data);
  void sendSetAnswer(const Requester& requester, const FilesServiceResponse& response);

  HostSender& host_;
  HostLinks& links_;
  const SessionFlags& session_;
  CloudModel& clouds_;
  PanelPreferences& preferences_;
  JobLifecycle& lifecycle_;
  SyncJobRecords& jobs_;

  mutable Mutex mutex_;
  // The set requests that wait for the engine to enable their cloud, by cloud id.
  std::multimap<std::u16string, PendingSyncStatusRequest> pendingSyncStatusRequests_
      GUARDED_BY(mutex_);
  uint64_t nextTicket_ GUARDED_BY(mutex_) = 0;
};

}  // namespace filespanel
