// A stand-in for the sync engine ("DRFW") that really syncs. Each cloud is a folder under the
// state folder; each enabled job mirrors its local sync folder with its cloud folder both ways
// (FolderMirror) on the engine's own thread, a scan every `scanPeriod`, and reports what it does
// as the engine does: status keywords, progress while it copies, quota (the cloud folder's bytes
// against a limit) and file events, to the observers registered for the job's user. Every job,
// observer, preference and shell request is answered with its response, carrying the request's
// requestid, the job's cloudid and a status.
//
// Answers and notifications are queued and handed to the host (takeMessages), which delivers
// them as the engine's own messages arrive, after the request. The engine can be told to fail, so
// that a scenario or a UI reaches every state: offline, quota full (a lower limit), an item it
// cannot sync, authorization failed, the engine stopped; a local folder that is missing or
// inaccessible is found as it is on disk. Thread-safe: all public functions lock `mutex_`, and no
// pass runs under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_common_requests.h"
#include "engine_wire.h"
#include "folder_mirror.h"
#include "sync_engine.h"

namespace filespanel::standin {

struct EngineOptions {
  // Holds "clouds/<cloud id>/" with each cloud's files and its archive of removed files.
  std::filesystem::path stateFolder;
  std::chrono::milliseconds scanPeriod{1000};
  int64_t quotaBytes = int64_t{10} << 30;
  // When not empty, a cloud folder the engine makes holds "Welcome.txt" with this text, as a new
  // account's storage does, so the cloud shows some use from the start.
  std::string welcomeText;
  // Passes run only when syncNow asks for one, on the asking thread, never on the timer or after
  // a request, so a host that settles the engine after each message sees the same answers each
  // time.
  bool passesOnlyWhenAsked = false;
};

class EnginePeer : public SyncEngine {
 public:
  // The state folder under the user's data folder ($XDG_DATA_HOME, else ~/.local/share), with a
  // welcome file in each new cloud.
  EnginePeer();
  explicit EnginePeer(EngineOptions options);
  // What EnginePeer() runs with: that state folder and welcome file, the default scan period.
  static EngineOptions defaultOptions();
  ~EnginePeer() override;
  EnginePeer(const EnginePeer&) = delete;
  EnginePeer& operator=(const EnginePeer&) = delete;

  std::optional<std::u16string> answer(const OutgoingMessage& message) override;
  std::vector<IncomingMessage> takeMessages() override;
  // One pass of every job (syncNow), so a scripted host takes what the passes sent.
  void settle() override;
  // Waits until a message is queued or `timeout` passes; true when one is. Lets a thread deliver
  // the engine's messages as they come, as the real engine's arrive on their own thread.
  bool waitForMessages(std::chrono::milliseconds timeout) override;
  // True while messages are queued for the host to take.
  bool hasMessages() const override;

  // Runs one pass of every job now and waits for it; false when it did not end within
  // `timeout` or the engine is stopped. Tests and a "sync now" command use it instead of waiting
  // for the scan period.
  bool syncNow(std::chrono::milliseconds timeout = std::chrono::seconds(10)) override;

  // What the engine is told to do, for scenarios and a UI.
  // Offline: nothing is transferred, enabled jobs report "stopped"/"connectivity" and an enable
  // is answered "connectivity"; back online they sync again.
  void setOnline(bool online) override;
  // The cloud's storage limit; a file that does not fit is not sent, and while a file was
  // refused or the cloud holds more than the limit the job reports "idle"/"remote_quota" with a
  // "disk_full" item for its folder.
  void setQuotaBytes(int64_t bytes) override;
  // The item `relativePath` of the cloud's job is not synced and is reported with `type` and
  // `code` (for example "local_err" and "file_locked") until the failures are cleared.
  void failItem(const std::u16string& cloudId, const std::u16string& relativePath,
                const std::u16string& type, const std::u16string& code);
  void clearItemFailures(const std::u16string& cloudId);
  // Sends "sync.out.response.auth.grant" (with the bucket id when not empty); jobs run again.
  void grantAuthorization(const std::u16string& bucketId) override;
  // Sends "sync.out.broadcast.auth.failed"; until the next grant, jobs report "stopped"/"auth"
  // and creations and enables are answered "unauthorized".
  void failAuthorization();
  // Sends "sync.out.response.auth.invalidate", as when the authorization was withdrawn on
  // request (a sign-out); jobs then stop as after a failure.
  void invalidateAuthorization() override;
  // Sends "sync.out.response.app.ping".
  void ping();
  // Sends "sync.out.notify.job.menuselected", as when the user chose the engine's menu item
  // `action` on `path` in the cloud's folder.
  void selectMenu(const std::u16string& cloudId, const std::u16string& path,
                  const std::u16string& action);
  // The engine's process ending and starting again: while stopped, requests are lost and nothing
  // is synced; the observers go with the process, the jobs stay (the engine keeps them).
  void stop() override;
  void start() override;
  bool running() const;
  // Holds the copy of the cloud's item `relativePath` (either way) once its first part is copied
  // and that progress reported, until releaseTransfer (or the engine stops): a run can look at
  // the panel while a transfer is in progress. Only a file larger than one part is held.
  void holdTransferOf(const std::u16string& cloudId, const std::u16string& relativePath);
  // True once a pass waits at the hold, within `timeout`.
  bool waitUntilTransferHeld(std::chrono::milliseconds timeout);
  // Lets the held copy go on; returns once the pass has left the hold. Also ends a hold asked
  // for that no pass reached.
  void releaseTransfer();
  // The job's own state, as it last reported it or would answer "getstatus" now: its major and
  // minor keywords, empty for a cloud without a job.
  std::pair<std::u16string, std::u16string> jobState(const std::u16string& cloudId) const;

  // The folder holding a cloud's files, and the archive where files removed from it go; empty
  // for a cloud id the engine refuses.
  std::filesystem::path cloudFolder(const std::u16string& cloudId) const override;
  std::filesystem::path archiveFolder(const std::u16string& cloudId) const override;

 private:
  using Fields = wire::Fields;
  struct Reported {
    std::u16string major, minor;
    std::vector<MirrorItemError> errors;
    bool operator==(const Reported&) const = default;
  };
  struct Job {
    std::u16string userId;
    std::filesystem::path localPath;
    std::shared_ptr<FolderMirror> mirror;
    bool enabled = false;
    bool forgetJournal = false;
    uint64_t generation = 0;
    std::map<std::string, MirrorItemError> failing;
    Reported last{u"disabled", u"disabled", {}};
    bool statusSent = false;
    int64_t cloudBytes = 0;
    bool quotaSent = false;
  };
  struct PassTicket {
    std::u16string cloudId;
    uint64_t generation;
    std::shared_ptr<FolderMirror> mirror;
    std::map<std::string, MirrorItemError> failing;
    bool forgetJournal;
  };
  class Progress;

  void run();
  // One pass of every enabled job, `lock` released while the jobs copy.
  void runPasses(std::unique_lock<std::mutex>& lock);
  void passJob(const PassTicket& ticket, int64_t quota);
  // The job when it is still the one the pass began with.
  Job* currentJob(const std::u16string& cloudId, uint64_t generation);
  void report(const std::u16string& cloudId, Job& job, const Reported& state);
  // True when the copy of `path` is the one to hold; then waits, `lock` released, until it is
  // let go.
  bool holdsCopyOf(const std::u16string& cloudId, const std::string& path);
  void waitAtHold();
  void sendQuota(const std::u16string& cloudId, Job& job);
  bool observed(const Job& job) const;
  void queue(const std::u16string& name, const std::u16string& data);
  void queueFields(const std::u16string& name, const Fields& fields);
  void wake();
  // Ends the authorization and tells the panel with `message`.
  void withdrawAuthorization(const std::u16string& message);
  std::u16string createJob(const std::u16string& cloudId, const std::u16string& userId,
                           const std::u16string& localPath, const std::u16string& remotePath);
  std::u16string restartJob(const std::u16string& cloudId, const std::u16string& action);

  const EngineOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::u16string, Job> jobs_;
  EngineCommonRequests common_;
  std::vector<IncomingMessage> queued_;
  int64_t quotaBytes_;
  uint64_t nextGeneration_ = 1;
  bool online_ = true;
  bool authorized_ = true;
  bool running_ = true;
  bool quitting_ = false;
  uint64_t passesAsked_ = 0, passesDone_ = 0;
  struct TransferHold {
    bool asked = false;    // a copy is to be held, or is held
    bool waiting = false;  // a pass waits at it
    std::u16string cloudId;
    std::string path;
  } hold_;
  std::thread thread_;
};

}  // namespace filespanel::standin
