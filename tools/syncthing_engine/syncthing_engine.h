// A sync engine behind the engine's messages ("DRFW") that syncs through Syncthing. Each cloud's
// job is a Syncthing folder of this machine's daemon shared with that cloud's device, a second
// daemon: by default one this engine runs here with a home of its own (its folders are the
// clouds, under the state folder), or one that runs elsewhere, named by its device id and
// address in the state folder's settings.json:
//   {"cloudDevice": {"id": "DEVICE-ID", "address": "tcp://host:22000"},
//    "quotaBytes": {"<cloud id>": 10737418240}}
// Creating, destroying, enabling, disabling and restarting a job add, remove, resume, pause and
// rescan its folder; statuses, progress, quota and file events come from the folders' state,
// their errors, the connection to the cloud device and the daemon's change events. The jobs
// are kept in the state folder's jobs.json, so a restarted engine knows them, and Syncthing's
// index remembers what was there, so a file removed while the engine was down is a removal.
//
// Requests are answered at once from the jobs held here; one thread of the engine's own starts
// the daemons, brings their configuration in line with the jobs and reports what they do.
// Thread-safe: all public functions lock `mutex_`, and no REST call is made under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_common_requests.h"
#include "engine_wire.h"
#include "sync_engine.h"

namespace filespanel::syncthing {

class SyncthingDaemon;

struct SyncthingEngineOptions {
  // Holds settings.json, jobs.json, the daemons' homes ("device", "cloud-device") and, with the
  // cloud device run here, the clouds' files ("clouds/<cloud id>/files").
  std::filesystem::path stateFolder;
  int64_t quotaBytes = int64_t{10} << 30;  // each cloud's limit unless settings.json names one
  // When not empty, a cloud folder the engine makes holds "Welcome.txt" with this text.
  std::string welcomeText;
  std::chrono::milliseconds daemonStartTimeout{60000};
  // Receives the engine's log lines (a daemon that will not start, dies or answers garbage).
  std::function<void(const std::string&)> log;
};

class SyncthingEngine : public standin::SyncEngine {
 public:
  explicit SyncthingEngine(SyncthingEngineOptions options);
  // The state folder under the user's data folder, with a welcome file in each new cloud.
  static SyncthingEngineOptions defaultOptions();
  ~SyncthingEngine() override;
  SyncthingEngine(const SyncthingEngine&) = delete;
  SyncthingEngine& operator=(const SyncthingEngine&) = delete;

  std::optional<std::u16string> answer(const standin::OutgoingMessage& message) override;
  std::vector<standin::IncomingMessage> takeMessages() override;
  void settle() override { syncNow(); }
  bool hasMessages() const override;
  bool waitForMessages(std::chrono::milliseconds timeout) override;
  // Rescans every enabled job's folder and waits until none is busy.
  bool syncNow(std::chrono::milliseconds timeout = std::chrono::seconds(30)) override;
  // Offline, this device stops dialling the cloud device (it is paused in the configuration).
  void setOnline(bool online) override;
  void setQuotaBytes(int64_t bytes) override;
  // The grant is sent once the cloud device is connected: it has accepted this device.
  void grantAuthorization(const std::u16string& bucketId) override;
  // Returns once the daemons hold every folder paused (or after a bound), so nothing written
  // after a sign-out reaches the cloud.
  void invalidateAuthorization() override;
  std::filesystem::path cloudFolder(const std::u16string& cloudId) const override;

  // The engine's process ending and starting again: stop ends both daemons and waits for it
  // (the jobs stay in the state folder), start reads the jobs back and starts the daemons.
  void stop() override;
  void start() override;
  // The cloud device run here going away and coming back (nothing for a remote one).
  void setCloudDeviceRunning(bool running);
  // Waits until the daemons are up and their configuration follows the jobs; false after
  // `timeout`.
  bool waitUntilReady(std::chrono::milliseconds timeout) override;

 private:
  struct Job {
    std::u16string userId;
    std::filesystem::path localPath;
    bool enabled = false;
    bool resetIndex = false;  // the folder's index is dropped and built again from the cloud
    // What was last reported, and whether observers heard it.
    std::u16string major = u"disabled", minor = u"disabled";
    std::vector<standin::EngineItemError> errors;
    bool statusSent = false;
    int64_t cloudBytes = -1;
    bool quotaSent = false;
    // The progress of the transfers under way: items seen and done since the job was last idle.
    int total = 0, done = 0;
  };
  struct Observation;
  struct FileChange;
  class Worker;

  void run();
  // One round of the engine's thread, without the lock: the daemons started, their
  // configuration brought in line with `jobs`, and what each job's folder is doing.
  bool ensureDaemons(bool cloudHere, bool cloudWanted);
  bool reconcile(const std::map<std::u16string, Job>& jobs, const std::set<std::u16string>& resets,
                 bool cloudHere, bool online, bool authorized,
                 const std::map<std::u16string, std::u16string>& rates);
  std::vector<Observation> observe(const std::map<std::u16string, Job>& jobs, bool online,
                                   bool authorized, bool& cloudConnected);
  std::vector<FileChange> readChanges();
  void queue(const std::u16string& name, const std::u16string& data);
  bool observed(const Job& job) const;
  void report(const std::u16string& cloudId, Job& job, const std::u16string& major,
              const std::u16string& minor, const std::vector<standin::EngineItemError>& errors);
  void sendQuota(const std::u16string& cloudId, Job& job, int64_t used);
  int64_t quotaFor(const std::u16string& cloudId) const;
  std::u16string createJob(const standin::wire::Request& request);
  void saveJobs() const;
  void loadState();
  void log(const std::string& line) const;
  // The cloud device's id: the one run here, or the one settings.json names.
  std::string cloudDeviceId() const;
  void wake();

  const SyncthingEngineOptions options_;
  std::unique_ptr<Worker> worker_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::u16string, Job> jobs_;
  standin::EngineCommonRequests common_;
  std::map<std::u16string, int64_t> quotas_;  // per cloud, from settings.json
  std::string remoteDeviceId_, remoteDeviceAddress_;
  std::vector<standin::IncomingMessage> queued_;
  std::u16string pendingGrant_;
  bool grantPending_ = false;
  int64_t quotaBytes_;
  bool online_ = true;
  bool authorized_ = true;
  bool running_ = true;
  bool cloudDeviceRunning_ = true;
  bool quitting_ = false;
  bool ready_ = false;           // daemons up and configured as the jobs ask
  bool daemonsStopped_ = false;  // the worker has ended the daemons after stop()
  uint64_t scansAsked_ = 0, scansDone_ = 0;
  // Withdrawals of the authorization asked and those the daemons' folders were paused for.
  uint64_t withdrawalsAsked_ = 0, withdrawalsApplied_ = 0;
  std::thread thread_;
};

}  // namespace filespanel::syncthing
