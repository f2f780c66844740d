/*
 * Keeps local folders in step with a cloud device by steering one or two Syncthing daemons, and
 * answers requests about these jobs with queued messages. Callers' threads change flags, counters
 * and jobs_ under mutex_ and wake the engine's thread. That thread, in run(), copies the state
 * under the lock, lets go of it for the slow daemon work (ensureDaemons, reconcile, observe,
 * readChanges), then takes it again and turns the findings into messages for takeMessages().
 * Callers that wait for an effect take a number from an "asked" counter and sleep on changed_
 * until run() has published that number as done.
 */
#include "syncthing_engine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>

#include "log_format.h"
#include "syncthing_daemon.h"

namespace filespanel::syncthing {
namespace {

namespace fs = std::filesystem;
namespace wire = standin::wire;
using Clock = std::chrono::steady_clock;
using standin::EngineItemError;
using standin::fromUtf8;
using wire::kSuccess;
using wire::utf8;

// Marks the folders that belong to this engine: reconcile() removes unwanted ones by this prefix
// and readChanges() strips it to get the cloud id back. Changing it would orphan folders already
// in a daemon's configuration.
constexpr const char* kFolderPrefix = "filespanel-";
// readChanges() turns just the two ChangeDetected types into file changes. The others still end
// the daemon's long poll early, so that run() looks at the state again soon after something moved.
constexpr const char* kEvents =
    "LocalChangeDetected,RemoteChangeDetected,StateChanged,FolderSummary,FolderCompletion,"
    "FolderErrors,DeviceConnected,DeviceDisconnected,ItemFinished,DownloadProgress";

std::string folderId(const std::u16string& cloudId) { return kFolderPrefix + utf8(cloudId); }

std::string query(const std::string& text) { return wire::percentEncode(text); }

// A field that is missing or not a number counts as 0, so a short answer from the daemon reads as
// "nothing needed". The value itself has to be an object or null.
int64_t integer(const Json::Value& value, const char* name) {
  const Json::Value& v = value[name];
  return v.isNumeric() ? v.asInt64() : 0;
}

// What a folder error's text says, as the engine's item error types and codes.
EngineItemError itemError(const std::string& path, const std::string& text) {
  // Starts as a missing file and is changed by the first text that matches. "open a: permission
  // denied" gives access_denied for both type and code, a text with "invalid" keeps local_err with
  // bad_file_name, and a text that fits none of the cases becomes move_failed.
  EngineItemError error{path, "local_err", "file_not_found", true};
  if (text.find("permission denied") != std::string::npos) {
    error.type = "access_denied";
    error.code = "access_denied";
  } else if (text.find("no space") != std::string::npos ||
             text.find("insufficient space") != std::string::npos) {
    error.type = "disk_full";
    error.code = "out_of_local_disk_space";
  } else if (text.find("invalid") != std::string::npos ||
             text.find("not allowed") != std::string::npos) {
    error.code = "bad_file_name";
  } else if (text.find("no such file") == std::string::npos) {
    error.code = "move_failed";
  }
  return error;
}

// How the local folder is on disk: 0 when it can be listed, else the errno that stops it.
int folderProblem(const fs::path& folder) {
  DIR* dir = opendir(folder.c_str());
  // A failed open must not come out as 0, which reconcile() and observe() read as a usable folder.
  if (dir == nullptr) return errno == 0 ? ENOENT : errno;
  closedir(dir);
  return 0;
}

const char16_t* operationOf(const std::string& action) {
  if (action == "deleted") return u"delete";
  if (action == "modified") return u"overwrite";
  // Anything other than "deleted" and "modified" is told as a creation.
  return u"create";
}

}  // namespace

// What one look at the daemons found for a job.
struct SyncthingEngine::Observation {
  // One entry per job, made by observe() without the lock and used by run() once it holds the lock
  // again, when the job may already be gone.
  std::u16string cloudId;
  bool seen = false;  // the daemon answered
  // An empty major means that the daemon gave no usable status; run() then leaves the job as it
  // was.
  std::u16string major, minor;
  std::vector<EngineItemError> errors;
  // -1 until the daemon has told a size, so that an unknown size is not sent as a quota of 0 used.
  int64_t cloudBytes = -1;
  // Items and bytes missing on both sides together: what this device lacks plus what the cloud
  // device lacks.
  int needItems = 0;
  int64_t needBytes = 0;
  // 0 when the rate is too low to estimate from.
  int64_t secondsLeft = 0;
};

// The engine's thread's own state: the daemons, where the event stream was read to, and the
// transfer rate. Only run() uses it.
class SyncthingEngine::Worker {
 public:
  explicit Worker(const SyncthingEngineOptions& options)
      : local(options.stateFolder / "device"), cloud(options.stateFolder / "cloud-device") {}
  SyncthingDaemon local;
  SyncthingDaemon cloud;
  // Id of the newest event read. It goes back to 0 when the local daemon is started, because a new
  // process numbers its events afresh.
  uint64_t lastEvent = 0;
  // The clock's epoch, so the first start is not held back.
  Clock::time_point nextStart{};
  // What the last round found; ensureDaemons() compares it with alive() to notice a daemon that
  // ended in between.
  bool localUp = false, cloudUp = false;
  // Per job, the bytes still needed when that count last moved, and the bytes crossed then.
  std::map<std::u16string, std::pair<int64_t, int64_t>> need;
  // -1 until a first count is known, since a rate needs two of them.
  int64_t lastBytes = -1;
  Clock::time_point lastBytesAt{};
  double rate = 0;  // bytes a second to and from the cloud device, smoothed
};

SyncthingEngineOptions SyncthingEngine::defaultOptions() {
  SyncthingEngineOptions options;
  options.stateFolder = wire::dataFolder("syncthing");
  options.welcomeText = "Files put here are kept in step with the cloud.\n";
  return options;
}

SyncthingEngine::SyncthingEngine(SyncthingEngineOptions options)
    : options_(std::move(options)),
      worker_(std::make_unique<Worker>(options_)),
      quotaBytes_(options_.quotaBytes) {
  loadState();
  // Started last, because run() uses the worker and the loaded jobs at once.
  thread_ = std::thread([this] { run(); });
}

SyncthingEngine::~SyncthingEngine() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that run() cannot test the flag, miss the notification and then
    // sleep.
    quitting_ = true;
  }
  changed_.notify_all();
  // run() stops both daemons before it returns, so this can take as long as their shutdown.
  thread_.join();
}

// Several callers hold mutex_ here, so the options_.log callback must not call back into methods
// that lock it.
void SyncthingEngine::log(const std::string& line) const {
  if (options_.log) {
    options_.log("syncthing engine: " + line);
  } else {
    std::cerr << "syncthing engine: " << line << std::endl;
  }
}

// Takes mutex_ itself, so it must be called without it. jobs_ is rebuilt from jobs.json, while the
// remote device and the quotas are only overwritten by what settings.json names.
void SyncthingEngine::loadState() {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.clear();
  std::ifstream settingsFile(options_.stateFolder / "settings.json");
  if (settingsFile) {
    std::string text((std::istreambuf_iterator<char>(settingsFile)), {});
    if (auto settings = parseJson(text); settings && settings->isObject()) {
      const Json::Value& device = (*settings)["cloudDevice"];
      // Both parts are needed to reach a device elsewhere. With remoteDeviceId_ empty, the cloud
      // device is a second daemon on this machine.
      if (device.isObject() && device["id"].isString() && device["address"].isString()) {
        remoteDeviceId_ = device["id"].asString();
        remoteDeviceAddress_ = device["address"].asString();
      }
      const Json::Value& quotas = (*settings)["quotaBytes"];
      if (quotas.isObject()) {
        for (const std::string& name : quotas.getMemberNames()) {
          if (quotas[name].isNumeric()) quotas_[fromUtf8(name)] = quotas[name].asInt64();
        }
      }
    } else {
      log("settings.json is not a JSON object; the cloud device runs here");
    }
  }
  std::ifstream jobsFile(options_.stateFolder / "jobs.json");
  // No file is the normal case before the first job is made, so nothing is logged.
  if (!jobsFile) return;
  std::string text((std::istreambuf_iterator<char>(jobsFile)), {});
  auto saved = parseJson(text);
  if (!saved || !(*saved)["jobs"].isArray()) {
    log("jobs.json is not readable; starting without jobs");
    return;
  }
  for (const Json::Value& entry : (*saved)["jobs"]) {
    const std::u16string id = fromUtf8(entry["cloudId"].asString());
    const fs::path path = entry["localPath"].asString();
    // One bad entry is passed over and the rest still load. The id is used as a directory name and
    // in REST paths, which is why it is tested again here.
    if (!wire::usableCloudId(id) || !path.is_absolute()) continue;
    // If an id occurs twice in the file, the later entry wins.
    Job& job = jobs_[id];
    job.userId = fromUtf8(entry["userId"].asString());
    job.localPath = path;
    job.enabled = entry["enabled"].asBool();
  }
}

// Needs mutex_ held. Only what cannot be found out again is written; states, errors and counts
// come back from observe().
void SyncthingEngine::saveJobs() const {
  Json::Value saved;
  // An explicit array, because without jobs the value would be null, and loadState() rejects a
  // "jobs" that is not an array.
  saved["jobs"] = Json::Value(Json::arrayValue);
  for (const auto& [id, job] : jobs_) {
    Json::Value entry;
    entry["cloudId"] = utf8(id);
    entry["userId"] = utf8(job.userId);
    entry["localPath"] = job.localPath.string();
    entry["enabled"] = job.enabled;
    saved["jobs"].append(entry);
  }
  std::error_code ec;
  fs::create_directories(options_.stateFolder, ec);
  const fs::path file = options_.stateFolder / "jobs.json";
  const fs::path written = options_.stateFolder / "jobs.json.new";
  {
    // The block closes the stream before the rename below.
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << jsonText(saved);
    // Returning here keeps the previous jobs.json: the rename happens only after a complete write.
    if (!out.flush()) {
      log("cannot write " + written.string());
      return;
    }
  }
  fs::rename(written, file, ec);
  if (ec) log("cannot replace " + file.string() + ": " + ec.message());
}

// Empty for an unusable id and when the cloud device is on another machine. It locks mutex_, so
// code that already holds it, such as answer(), builds the same path by hand.
fs::path SyncthingEngine::cloudFolder(const std::u16string& cloudId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!wire::usableCloudId(cloudId) || !remoteDeviceId_.empty()) return {};
  return options_.stateFolder / "clouds" / utf8(cloudId) / "files";
}

// Needs mutex_ held. A cloud's own quota goes before the general one.
int64_t SyncthingEngine::quotaFor(const std::u16string& cloudId) const {
  auto found = quotas_.find(cloudId);
  return found != quotas_.end() ? found->second : quotaBytes_;
}

// Needs mutex_ held. The notification is for waitForMessages().
void SyncthingEngine::queue(const std::u16string& name, const std::u16string& data) {
  queued_.push_back(wire::engineMessage(name, data));
  changed_.notify_all();
}

// One condition variable serves the engine's thread and the waiting callers alike, so all are
// woken and each tests its own condition.
void SyncthingEngine::wake() { changed_.notify_all(); }

bool SyncthingEngine::observed(const Job& job) const { return common_.observes(job.userId); }

// Sends a job's state when it differs from the last one told. Two rounds that both find
// idle/complete give one message; setting statusSent to false makes the next round repeat it.
void SyncthingEngine::report(const std::u16string& cloudId, Job& job, const std::u16string& major,
                             const std::u16string& minor,
                             const std::vector<EngineItemError>& errors) {
  if (job.statusSent && job.major == major && job.minor == minor && job.errors == errors) return;
  // Kept even when nobody observes the job, because getstatus answers from these fields.
  job.major = major;
  job.minor = minor;
  job.errors = errors;
  if (!observed(job)) return;
  job.statusSent = true;
  queue(u"sync.out.notify.job.status", wire::statusDocument(cloudId, major, minor, errors));
}

void SyncthingEngine::sendQuota(const std::u16string& cloudId, Job& job, int64_t used) {
  // Remembered before the observer test, so that getquota can answer without asking the daemon.
  job.cloudBytes = used;
  if (!observed(job)) return;
  job.quotaSent = true;
  queue(u"sync.out.notify.job.quota",
        wire::fieldsDocument({{u"type", u"sync.out.notify.job.quota"},
                              {u"cloudid", cloudId},
                              {u"total", wire::number(quotaFor(cloudId))},
                              {u"used", wire::number(std::max<int64_t>(used, 0))}}));
}

// Called by answer() with mutex_ held. The tests come before the first write to jobs_, so a
// refused request leaves nothing behind.
std::u16string SyncthingEngine::createJob(const wire::Request& request) {
  const std::u16string& cloudId = request.cloudId;
  if (!wire::usableCloudId(cloudId)) return u"failure";
  if (!authorized_) return u"unauthorized";
  if (jobs_.count(cloudId) != 0) return u"already_exists";
  const std::u16string localText = request.field("localpath");
  // Turns "/a/b/../c" into "/a/c", so that the overlap tests below compare plain paths. Symbolic
  // links are not resolved.
  const fs::path local = fs::path(utf8(localText)).lexically_normal();
  if (localText.empty() || !local.is_absolute()) return u"failure";
  // The state folder holds the daemons' databases and the cloud's files, which change through
  // syncing itself, so a job must not overlap with it.
  if (wire::nested(local, options_.stateFolder)) return u"local_path_conflict";
  for (const auto& [id, job] : jobs_) {
    if (wire::nested(local, job.localPath)) return u"local_path_conflict";
  }
  Job& job = jobs_[cloudId];
  job.userId = request.field("userid");
  job.localPath = local;
  saveJobs();
  wake();
  return kSuccess;
}

// Returns nothing for a message meant for another target and an empty string for one this engine
// takes. The real reply is put in the queue by respond(), so the caller finds it through
// takeMessages().
std::optional<std::u16string> SyncthingEngine::answer(const standin::OutgoingMessage& message) {
  if (message.targetId != wire::kEngineId) return std::nullopt;
  const std::unique_ptr<wire::Request> request = wire::parseRequest(message);
  if (!request) return std::u16string();
  const std::u16string& type = request->type;
  const std::u16string& cloud = request->cloudId;

  // Held to the end, so a reply and the change it speaks of are seen together by run().
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return std::u16string();  // nobody there to take it
  auto respond = [&](const std::u16string& status, const wire::Fields& extra = {},
                     const std::vector<EngineItemError>& errors = {}) {
    queue(request->responseType, wire::responseDocument(*request, status, extra, errors));
  };
  auto job = jobs_.find(cloud);
  const bool known = job != jobs_.end();

  if (type == u"sync.in.request.job.create") {
    respond(createJob(*request));
  } else if (type == u"sync.in.request.job.destroy") {
    // The iterator found above is not used after this. The next reconcile() no longer wants the
    // folder and takes it out of the local daemon's configuration.
    const bool erased = jobs_.erase(cloud) != 0;
    if (erased) saveJobs();
    respond(erased ? kSuccess : u"does_not_exist");
    wake();
  } else if (type == u"sync.in.request.job.enable") {
    if (!known) {
      respond(u"does_not_exist");
    } else if (!online_) {
      // The reply names the first obstacle found: an unknown job, then no connection, then no
      // authorization. The job stays unchanged in these cases.
      respond(u"connectivity");
    } else if (!authorized_) {
      respond(u"unauthorized");
    } else {
      job->second.enabled = true;
      // Makes the next round tell the state again, even if it equals the last one told.
      job->second.statusSent = false;
      saveJobs();
      respond(kSuccess);
      // Asks run() for a scan in its next round, so that changes made while the job was off are
      // found without waiting for the hourly rescan.
      ++scansAsked_;
      wake();
    }
  } else if (type == u"sync.in.request.job.disable") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      job->second.enabled = false;
      saveJobs();
      respond(kSuccess);
      // Told at once rather than on the next round, and after the response, so the observer reads
      // the answer first.
      report(cloud, job->second, u"disabled", u"disabled", {});
      wake();
    }
  } else if (type == u"sync.in.request.job.restart") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      if (request->field("action") == u"restorefiles") {
        // The folder comes back and is filled from the cloud: its index is built anew, so
        // nothing that is missing here is taken as removed.
        std::error_code error;
        // Done before the flag is set: if the folder cannot be made, the index is left alone and
        // the job goes on unchanged.
        fs::create_directories(job->second.localPath, error);
        if (error) {
          respond(u"local_folder_inaccessible");
          return std::u16string();
        }
        // Taken up once by run(); reconcile() deletes the folder from the daemon in that round and
        // adds it in a later one.
        job->second.resetIndex = true;
      }
      job->second.statusSent = false;
      ++scansAsked_;
      respond(kSuccess);
      wake();
    }
  } else if (type == u"sync.in.request.job.getquota") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      // cloudBytes is negative until a size is known, and that is told as 0.
      respond(kSuccess, {{u"total", wire::number(quotaFor(cloud))},
                         {u"used", wire::number(std::max<int64_t>(job->second.cloudBytes, 0))}});
    }
  } else if (type == u"sync.in.request.job.getstatus") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      // The last state reported, which can be a round old; no daemon is asked while the lock is
      // held.
      respond(kSuccess, {{u"majorstate", job->second.major}, {u"minorstate", job->second.minor}},
              job->second.errors);
    }
  } else if (type == u"sync.in.request.job.geturl") {
    const std::string path = wire::withoutLeadingSlashes(utf8(request->field("path")));
    // The path comes from the request, so it must stay inside the cloud's folder before it is
    // joined to the root.
    if (!known || !wire::insidePath(path)) {
      respond(known ? u"failure" : u"does_not_exist");
    } else if (!remoteDeviceId_.empty()) {
      respond(u"failure");  // the cloud's files are on another machine
    } else {
      const fs::path root = options_.stateFolder / "clouds" / utf8(cloud) / "files";
      respond(kSuccess, {{u"url", fromUtf8(wire::cloudAddress(cloudView(), cloud, root, path))}});
    }
  } else if (type == u"sync.in.request.job.getpath") {
    std::string relative;
    if (!known || !wire::pathInCloudFolder(utf8(request->field("url")),
                                           options_.stateFolder / "clouds" / utf8(cloud) / "files",
                                           cloud, cloudView(), relative)) {
      respond(u"does_not_exist");
    } else {
      respond(kSuccess, {{u"path", fromUtf8(relative)}});
    }
  } else {
    // Requests that are not about one job go to common_. If it names an observer, the jobs are
    // marked before the thread is woken, so that the next round works with the marks.
    std::optional<std::u16string> observerFor;
    common_.answer(
        *request,
        [&](const std::u16string& status, const wire::Fields& extra) { respond(status, extra); },
        observerFor);
    if (observerFor) {
      standin::markUntoldForObserver(jobs_, *observerFor);
    }
    wake();
  }
  return std::u16string();
}

bool SyncthingEngine::hasMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queued_.empty();
}

// Leaves the messages in the queue; with several readers another one may take them before
// takeMessages() is called.
bool SyncthingEngine::waitForMessages(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return !queued_.empty(); });
}

std::vector<standin::IncomingMessage> SyncthingEngine::takeMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<standin::IncomingMessage> taken;
  // The swap empties the queue under the same lock, so a message is handed out once.
  taken.swap(queued_);
  return taken;
}

bool SyncthingEngine::syncNow(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return false;
  // The number this call waits for. With scansAsked_ at 4 the target is 5: one round posts the
  // scans, and a later one that finds no job syncing sets scansDone_ to 5.
  const uint64_t target = ++scansAsked_;
  changed_.notify_all();
  // The wait also ends on quitting, so the counter is tested again to tell a finished sync from a
  // broken-off one.
  return changed_.wait_for(lock, timeout, [&] { return scansDone_ >= target || quitting_; }) &&
         scansDone_ >= target;
}

bool SyncthingEngine::waitUntilReady(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return ready_ || quitting_; }) && ready_;
}

void SyncthingEngine::setOnline(bool online) {
  std::lock_guard<std::mutex> lock(mutex_);
  online_ = online;
  wake();
}

void SyncthingEngine::setQuotaBytes(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  quotaBytes_ = bytes;
  // The new value replaces the quotas of single clouds as well, until loadState() reads them from
  // settings.json again.
  quotas_.clear();
  // The size used may not change, so the flag is needed to have the new total sent.
  for (auto& entry : jobs_) entry.second.quotaSent = false;
  wake();
}

void SyncthingEngine::grantAuthorization(const std::u16string& bucketId) {
  std::lock_guard<std::mutex> lock(mutex_);
  authorized_ = true;
  // Not confirmed here: run() sends the grant message once the cloud device is connected.
  pendingGrant_ = bucketId;
  grantPending_ = true;
  wake();
}

void SyncthingEngine::invalidateAuthorization() {
  std::unique_lock<std::mutex> lock(mutex_);
  authorized_ = false;
  // Drops a grant that was not confirmed yet, so it cannot be announced after the withdrawal.
  grantPending_ = false;
  // Raised under the same lock as authorized_, so a round that copies this number has also seen
  // the flag cleared.
  const uint64_t target = ++withdrawalsAsked_;
  // "success" tells the panel that the message is meant: its authorization is gone.
  queue(u"sync.out.response.auth.invalidate",
        wire::fieldsDocument(
            {{u"type", u"sync.out.response.auth.invalidate"}, {u"status", kSuccess}}));
  wake();
  // Waits until a round has applied the withdrawal, which pauses the folders. wait_for() lets go
  // of the lock meanwhile; after ten seconds the call returns without that proof.
  changed_.wait_for(lock, std::chrono::seconds(10),
                    [&] { return withdrawalsApplied_ >= target || quitting_ || !running_; });
}

void SyncthingEngine::stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  running_ = false;
  // Cleared before the wait, so that an answer left from an earlier stop does not end it.
  daemonsStopped_ = false;
  common_.forgetObservers();
  changed_.notify_all();
  // run() sets the flag after both daemons are stopped. Must not be called on the engine's own
  // thread, which would wait for itself.
  changed_.wait_for(lock, std::chrono::seconds(60), [&] { return daemonsStopped_ || quitting_; });
}

void SyncthingEngine::start() {
  // Locks mutex_ itself, hence before the lock below. Jobs are read from disk again, so their
  // reported states and counts start afresh.
  loadState();
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  // The value from before the stop would let waitUntilReady() return too early.
  ready_ = false;
  wake();
}

void SyncthingEngine::setCloudDeviceRunning(bool running) {
  std::lock_guard<std::mutex> lock(mutex_);
  cloudDeviceRunning_ = running;
  wake();
}

}  // namespace filespanel::syncthing

namespace filespanel::syncthing {

// A change the daemon saw, on this machine's side or brought from the cloud device.
struct SyncthingEngine::FileChange {
  std::u16string cloudId;
  // The path is relative to the job's folder; run() joins it to localPath.
  std::string path, action;
  bool isFolder = false;
  bool fromCloud = false;
};

// Empty until the cloud daemon has come up once; keepDevice() and keepFolder() then leave the
// other device out. Reads the worker, so it belongs to the engine's thread.
std::string SyncthingEngine::cloudDeviceId() const {
  return remoteDeviceId_.empty() ? worker_->cloud.deviceId() : remoteDeviceId_;
}

// Brings the daemons to the wanted state and tells whether the local one is up. A missing cloud
// daemon does not make it fail, since the local side can still be configured and watched.
bool SyncthingEngine::ensureDaemons(bool cloudHere, bool cloudWanted) {
  Worker& w = *worker_;
  // Compares with the previous round, so it must come before localUp is refreshed, and an end is
  // logged once.
  if (w.localUp && !w.local.alive()) log("the device's daemon ended; starting it again");
  if (cloudHere && w.cloudUp && !w.cloud.alive() && cloudWanted) {
    log("the cloud device's daemon ended; starting it again");
  }
  w.localUp = w.local.alive();
  w.cloudUp = w.cloud.alive();
  if (cloudHere && !cloudWanted && w.cloudUp) {
    w.cloud.stop();
    w.cloudUp = false;
  }
  const bool startLocal = !w.localUp;
  const bool startCloud = cloudHere && cloudWanted && !w.cloudUp;
  if ((startLocal || startCloud) && Clock::now() >= w.nextStart) {
    std::string error;
    // Both are launched before either is waited for, so their start-up times overlap. After a
    // failed launch no process is held, and waitUntilReady() returns at once.
    if (startLocal && !w.local.launch(error)) log("the device's daemon did not start: " + error);
    if (startCloud && !w.cloud.launch(error)) log("the cloud device did not start: " + error);
    if (startLocal) {
      w.localUp = w.local.waitUntilReady(options_.daemonStartTimeout, error);
      if (!w.localUp) log("the device's daemon did not come up: " + error);
      // The new process counts events from the start; the old position would hide them.
      w.lastEvent = 0;
    }
    if (startCloud) {
      w.cloudUp = w.cloud.waitUntilReady(options_.daemonStartTimeout, error);
      if (!w.cloudUp) log("the cloud device did not come up: " + error);
    }
    // A daemon that will not start is tried again, but not in a tight loop.
    if (!w.localUp || (startCloud && !w.cloudUp))
      w.nextStart = Clock::now() + std::chrono::seconds(2);
  }
  return w.localUp;
}

namespace {

// Adds `device` to a daemon's configuration or brings its addresses and pause in line.
void keepDevice(SyncthingDaemon& daemon, const Json::Value& config, const std::string& id,
                const std::string& address, bool paused) {
  // The other daemon has not told its id yet; a later round adds it.
  if (id.empty()) return;
  for (const Json::Value& device : config["devices"]) {
    if (device["deviceID"].asString() != id) continue;
    Json::Value patch;
    // A patch is sent only for a real difference, so that a round without changes leaves the
    // daemon's configuration alone.
    bool differs = device["paused"].asBool() != paused;
    patch["paused"] = paused;
    // With no address known, as when the cloud daemon is down, the old one stays and just the
    // pause is looked at.
    if (!address.empty()) {
      const Json::Value& addresses = device["addresses"];
      // The usual reason to get here is a restarted cloud daemon, which listens on a new port.
      differs = differs || addresses.size() != 1 || addresses[0].asString() != address;
      patch["addresses"].append(address);
    }
    if (differs) daemon.send("PATCH", "/rest/config/devices/" + id, patch);
    return;
  }
  Json::Value device;
  device["deviceID"] = id;
  device["name"] = "filespanel";
  device["paused"] = paused;
  // "dynamic" is Syncthing's word for an address found by discovery. It stands in until a round
  // knows the real address and patches it.
  device["addresses"].append(address.empty() ? "dynamic" : address);
  daemon.send("POST", "/rest/config/devices", device);
}

// Adds a shared folder or brings its path, pause and devices in line.
void keepFolder(SyncthingDaemon& daemon, const Json::Value& config, const std::string& id,
                const fs::path& path, bool paused, const std::string& otherDevice) {
  for (const Json::Value& folder : config["folders"]) {
    if (folder["id"].asString() != id) continue;
    bool shared = false;
    for (const Json::Value& d : folder["devices"]) shared = shared || d["deviceID"] == otherDevice;
    // With no other device known, the sharing is not held against the folder, so it is not patched
    // over and over.
    if (folder["paused"].asBool() == paused && folder["path"].asString() == path.string() &&
        (shared || otherDevice.empty())) {
      return;
    }
    Json::Value patch;
    patch["paused"] = paused;
    patch["path"] = path.string();
    if (!shared && !otherDevice.empty()) {
      // The present devices are carried over, so that the patch adds one without leaving out those
      // already there.
      patch["devices"] = folder["devices"];
      Json::Value other;
      other["deviceID"] = otherDevice;
      patch["devices"].append(other);
    }
    daemon.send("PATCH", "/rest/config/folders/" + id, patch);
    return;
  }
  // The marker tells Syncthing the folder is there; without it a folder is never scanned, so
  // a folder that went missing is never taken as "everything removed".
  std::error_code ec;
  // Makes one level and no parents: if the folder itself is missing this fails and nothing is
  // created. It runs when a folder is added, not when an existing one is patched.
  fs::create_directory(path / ".stfolder", ec);
  Json::Value folder;
  folder["id"] = id;
  folder["label"] = id;
  folder["path"] = path.string();
  folder["type"] = "sendreceive";
  folder["paused"] = paused;
  folder["fsWatcherEnabled"] = true;
  folder["fsWatcherDelayS"] = 1;
  // An hourly full scan backs up the file watcher, which may miss changes.
  folder["rescanIntervalS"] = 3600;
  Json::Value me;
  me["deviceID"] = daemon.deviceId();
  folder["devices"].append(me);
  if (!otherDevice.empty()) {
    Json::Value other;
    other["deviceID"] = otherDevice;
    folder["devices"].append(other);
  }
  daemon.send("POST", "/rest/config/folders", folder);
}

// A rate preference ("max" or a number of KiB a second) as Syncthing's limit (0 for none).
int64_t kibPerSecond(const std::u16string& rate) {
  const std::string text = utf8(rate);
  // "max" is not made of digits and so gives 0, as does an empty text; "512" gives 512.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  // Ten digits or more count as no limit, which also keeps std::stoll from overflowing.
  return text.size() > 9 ? 0 : std::stoll(text);
}

}  // namespace

// Compares each daemon's configuration with the wanted jobs and sends the differences. False means
// that a configuration could not be read. Failed sends are not checked: the configuration is read
// anew in each round, so a difference that remains is sent again.
bool SyncthingEngine::reconcile(const std::map<std::u16string, Job>& jobs,
                                const std::set<std::u16string>& resets, bool cloudHere, bool online,
                                bool authorized,
                                const std::map<std::u16string, std::u16string>& rates) {
  Worker& w = *worker_;
  // The cloud device run here learns of this device first, so that the first dial is taken
  // rather than refused and retried later.
  if (cloudHere && w.cloudUp) {
    auto cloudConfig = w.cloud.get("/rest/config");
    if (!cloudConfig || !(*cloudConfig)["folders"].isArray()) {
      log("the cloud device answered its configuration with something else");
      return false;
    }
    keepDevice(w.cloud, *cloudConfig, w.local.deviceId(), w.local.syncAddress(), false);
    for (const auto& [id, job] : jobs) {
      const fs::path files = options_.stateFolder / "clouds" / utf8(id) / "files";
      std::error_code ec;
      // The welcome file is written only along with a new folder, so deleting it later is not
      // undone.
      if (!fs::exists(files, ec)) {
        fs::create_directories(files, ec);
        if (!options_.welcomeText.empty()) {
          std::ofstream(files / "Welcome.txt", std::ios::binary) << options_.welcomeText;
        }
      }
      // The cloud side is not paused; pausing is done on the local daemon. Folders of destroyed
      // jobs are not removed from it here either.
      keepFolder(w.cloud, *cloudConfig, folderId(id), files, false, w.local.deviceId());
    }
  }
  auto config = w.local.get("/rest/config");
  if (!config || !(*config)["folders"].isArray() || !(*config)["devices"].isArray()) {
    log("the device's daemon answered its configuration with something else");
    return false;
  }
  const std::string cloudId = cloudDeviceId();
  // Three cases: the present port of the daemon run here, nothing while that daemon is down, or
  // the address from the settings.
  const std::string cloudAddress =
      cloudHere ? (w.cloudUp ? w.cloud.syncAddress() : "") : remoteDeviceAddress_;
  // Being offline pauses the device, which stops the traffic of all jobs at once and leaves the
  // folders' own pause to enabling and authorization.
  keepDevice(w.local, *config, cloudId, cloudAddress, !online);
  const Json::Value& opts = (*config)["options"];
  // at() throws for a missing key, so common_.rates() has to hold both names.
  const int64_t send = kibPerSecond(rates.at(u"uploaddatarate"));
  const int64_t receive = kibPerSecond(rates.at(u"downloaddatarate"));
  if (integer(opts, "maxSendKbps") != send || integer(opts, "maxRecvKbps") != receive) {
    Json::Value patch;
    patch["maxSendKbps"] = Json::Int64(send);
    patch["maxRecvKbps"] = Json::Int64(receive);
    w.local.send("PATCH", "/rest/config/options", patch);
  }
  std::set<std::string> wanted;
  for (const auto& [id, job] : jobs) {
    const std::string fid = folderId(id);
    // Left out of "wanted", and the clean-up below passes over resets too, so the folder is
    // deleted once in this round.
    if (resets.count(id) != 0) {
      w.local.send("DELETE", "/rest/config/folders/" + fid, Json::Value());
      continue;  // added back, with an empty index, on the next round
    }
    wanted.insert(fid);
    bool present = false;
    for (const Json::Value& f : (*config)["folders"]) present = present || f["id"] == fid;
    // A missing folder is not made again here: the job reports it missing instead.
    if (!present && folderProblem(job.localPath) != 0) continue;
    // Runs only when the job is enabled and access is granted; otherwise the folder stays
    // configured but paused and keeps its index.
    keepFolder(w.local, *config, fid, job.localPath, !(job.enabled && authorized), cloudId);
  }
  for (const Json::Value& f : (*config)["folders"]) {
    const std::string fid = f["id"].asString();
    // The prefix test protects folders the engine did not make. What remains are folders whose job
    // was destroyed.
    if (fid.rfind(kFolderPrefix, 0) == 0 && wanted.count(fid) == 0 &&
        std::none_of(resets.begin(), resets.end(),
                     [&](const std::u16string& id) { return folderId(id) == fid; })) {
      w.local.send("DELETE", "/rest/config/folders/" + fid, Json::Value());
    }
  }
  return true;
}

// Gives one observation per job. The first reason that stops a job wins: disabled, then
// authorization, then connectivity, then the folder itself; only after these are its items looked
// at.
std::vector<SyncthingEngine::Observation> SyncthingEngine::observe(
    const std::map<std::u16string, Job>& jobs, bool online, bool authorized, bool& cloudConnected) {
  Worker& w = *worker_;
  const std::string cloudId = cloudDeviceId();
  cloudConnected = false;
  int64_t bytes = -1;
  if (auto connections = w.local.get("/rest/system/connections")) {
    const Json::Value& device = (*connections)["connections"][cloudId];
    cloudConnected = device.isObject() && device["connected"].asBool();
    if (device.isObject())
      bytes = integer(device, "inBytesTotal") + integer(device, "outBytesTotal");
  }
  const auto now = Clock::now();
  // 3,000,000 bytes more in 1.5 seconds make a sample of 2,000,000; with a rate of 1,000,000
  // before, the new rate is 1,500,000. A counter that fell, as after a restart, gives a sample of
  // 0.
  if (bytes >= 0 && w.lastBytes >= 0 && now > w.lastBytesAt) {
    const double seconds = std::chrono::duration<double>(now - w.lastBytesAt).count();
    const double sample = static_cast<double>(std::max<int64_t>(bytes - w.lastBytes, 0)) / seconds;
    w.rate = w.rate <= 0 ? sample : 0.5 * w.rate + 0.5 * sample;
  }
  // Without a count the old mark stays, so the next sample spans the gap.
  if (bytes >= 0) {
    w.lastBytes = bytes;
    w.lastBytesAt = now;
  }
  std::vector<Observation> seen;
  for (const auto& [id, job] : jobs) {
    Observation o;
    o.cloudId = id;
    // Added before it is filled, so each "continue" below leaves an entry behind. The reference
    // holds until the next push_back, in the next turn of the loop.
    seen.push_back(o);
    Observation& obs = seen.back();
    const std::string fid = folderId(id);
    if (!job.enabled) {
      obs.major = obs.minor = u"disabled";
      continue;
    }
    if (!authorized) {
      obs.major = u"stopped";
      obs.minor = u"auth";
      continue;
    }
    if (!online) {
      obs.major = u"stopped";
      obs.minor = u"connectivity";
      continue;
    }
    if (const int problem = folderProblem(job.localPath); problem != 0) {
      obs.major = u"stopped";
      obs.minor = problem == ENOENT || problem == ENOTDIR ? u"local_folder_missing"
                                                          : u"local_folder_inaccessible";
      continue;
    }
    auto status = w.local.get("/rest/db/status?folder=" + query(fid));
    if (!status || !status->isObject()) continue;  // not there yet, or garbage: next round
    // Read before the connection test, because the quota can be told while the cloud device is
    // away.
    obs.cloudBytes = integer(*status, "globalBytes");
    if (!cloudConnected) {
      obs.major = u"stopped";
      obs.minor = u"connectivity";
      continue;
    }
    if (auto errors = w.local.get("/rest/folder/errors?folder=" + query(fid))) {
      for (const Json::Value& e : (*errors)["errors"]) {
        const std::string path = e["path"].asString();
        // Paths that would lead out of the folder are not passed on.
        if (!wire::insidePath(path)) continue;
        obs.errors.push_back(itemError(path, e["error"].asString()));
      }
    }
    int64_t remoteItems = 0, remoteBytes = 0;
    if (auto completion =
            w.local.get("/rest/db/completion?folder=" + query(fid) + "&device=" + query(cloudId))) {
      // What the cloud device still lacks: an upload leaves nothing to do here, so without this
      // part the job would look complete too early.
      remoteItems = integer(*completion, "needItems") + integer(*completion, "needDeletes");
      remoteBytes = integer(*completion, "needBytes");
    }
    const std::string state = (*status)["state"].asString();
    const int64_t localItems = integer(*status, "needFiles") + integer(*status, "needDirectories") +
                               integer(*status, "needSymlinks") + integer(*status, "needDeletes");
    // Capped so that the sum fits an int.
    obs.needItems = static_cast<int>(std::min<int64_t>(localItems + remoteItems, 1 << 30));
    obs.needBytes = integer(*status, "needBytes") + remoteBytes;
    const bool busy = state != "idle" || obs.needItems > 0;
    if (state == "error") {
      log("folder " + fid + ": " + (*status)["error"].asString());
      obs.major = u"stopped";
      obs.minor = u"local_folder_inaccessible";
    } else if (!obs.errors.empty() && state == "idle") {
      // Tested before "busy": items that failed remain needed, and the job would otherwise be told
      // as syncing for as long as they do.
      obs.major = u"idle";
      obs.minor = u"item_errors";
    } else if (busy) {
      obs.major = u"syncing";
      obs.minor = u"transferring";
      // The bytes still to go, less what has crossed since the count last moved.
      auto& need = w.need[id];
      // A count that moved starts a new measure. With 1000 bytes needed when 5000 had crossed, a
      // counter of 5400 leaves 1000 - 400 = 600; at 200 bytes a second that is 600 / 200 + 1 = 4
      // seconds.
      if (need.first != obs.needBytes) need = {obs.needBytes, std::max<int64_t>(bytes, 0)};
      const int64_t crossed = std::max<int64_t>(bytes - need.second, 0);
      const int64_t left = std::max<int64_t>(obs.needBytes - crossed, 0);
      obs.secondsLeft =
          w.rate > 1 ? static_cast<int64_t>(static_cast<double>(left) / w.rate) + 1 : 0;
    } else {
      obs.major = u"idle";
      obs.minor = u"complete";
    }
  }
  return seen;
}

std::vector<SyncthingEngine::FileChange> SyncthingEngine::readChanges() {
  Worker& w = *worker_;
  std::vector<FileChange> changes;
  // The daemon holds the answer for up to a second if nothing happens, which also paces run()
  // while both daemons are up. The HTTP bound is longer, so a quiet poll is not taken as a
  // failure.
  auto events = w.local.get(
      "/rest/events?since=" + std::to_string(w.lastEvent) + "&timeout=1&events=" + kEvents,
      std::chrono::seconds(6));
  if (!events || !events->isArray()) return changes;
  for (const Json::Value& event : *events) {
    const uint64_t id = event["id"].isUInt64() ? event["id"].asUInt64() : 0;
    // Moved on before the filters below, so an event that is passed over is not fetched again. An
    // event without a usable id leaves the position alone.
    w.lastEvent = std::max(w.lastEvent, id);
    const std::string type = event["type"].asString();
    if (type != "LocalChangeDetected" && type != "RemoteChangeDetected") continue;
    const Json::Value& data = event["data"];
    std::string folder = data["folderID"].asString();
    // The folder's id is looked for under two names, the second as a fallback.
    if (folder.empty()) folder = data["folder"].asString();
    const std::string path = data["path"].asString();
    if (folder.rfind(kFolderPrefix, 0) != 0 || path.empty() || !wire::insidePath(path)) continue;
    FileChange change;
    // "filespanel-abc" gives "abc", the reverse of folderId().
    change.cloudId = fromUtf8(folder.substr(std::string(kFolderPrefix).size()));
    change.path = path;
    change.action = data["action"].asString();
    change.isFolder = data["type"].asString() == "dir";
    change.fromCloud = type == "RemoteChangeDetected";
    changes.push_back(std::move(change));
  }
  return changes;
}

// The engine's thread. mutex_ is held except around daemon calls, which can take seconds; whatever
// was read before an unlock may be out of date after it.
void SyncthingEngine::run() {
  Worker& w = *worker_;
  std::unique_lock<std::mutex> lock(mutex_);
  // The newest scan request already passed to the daemon; scansDone_ follows it once the jobs are
  // quiet.
  uint64_t scansServed = 0;
  while (!quitting_) {
    if (!running_) {
      // Stopping can take many seconds, and callers must be able to take the lock meanwhile.
      lock.unlock();
      w.local.stop();
      w.cloud.stop();
      w.localUp = w.cloudUp = false;
      lock.lock();
      ready_ = false;
      // Set after both stops, since stop() returns on the strength of it.
      daemonsStopped_ = true;
      changed_.notify_all();
      // If start() was called during the unlocked part, the condition already holds and the loop
      // goes on at once.
      changed_.wait(lock, [&] { return quitting_ || running_; });
      continue;
    }
    const bool cloudHere = remoteDeviceId_.empty();
    const bool cloudWanted = cloudDeviceRunning_;
    const bool online = online_, authorized = authorized_;
    // Copied together with authorized_, so finishing this round proves that withdrawals up to this
    // number were applied.
    const uint64_t withdrawals = withdrawalsAsked_;
    const uint64_t scans = scansAsked_;
    std::set<std::u16string> resets;
    for (auto& [id, job] : jobs_) {
      if (job.resetIndex) resets.insert(id);
      // Cleared here, so a request that comes in during the round is kept for the next one.
      job.resetIndex = false;
    }
    const std::map<std::u16string, Job> jobs = jobs_;
    const auto rates = common_.rates();
    lock.unlock();

    std::vector<Observation> seen;
    std::vector<FileChange> changes;
    bool configured = false, connected = false;
    if (ensureDaemons(cloudHere, cloudWanted)) {
      configured = reconcile(jobs, resets, cloudHere, online, authorized, rates);
      // Follows reconcile(), so that a folder just enabled is no longer paused when its scan is
      // asked for.
      if (scans > scansServed) {
        for (const auto& [id, job] : jobs) {
          if (job.enabled) w.local.send("POST", "/rest/db/scan?folder=" + query(folderId(id)), {});
        }
      }
      seen = observe(jobs, online, authorized, connected);
      changes = readChanges();
    }

    lock.lock();
    // stop() or the destructor came in during the round: its findings are dropped and the top of
    // the loop acts on the flag.
    if (!running_ || quitting_) continue;
    if (!w.localUp) {
      // Nobody to sync with: the jobs wait for the daemon, which is started again shortly.
      for (auto& [id, job] : jobs_) {
        if (job.enabled) report(id, job, u"stopped", u"connectivity", {});
      }
      changed_.wait_for(lock, std::chrono::milliseconds(500));
      continue;
    }
    bool busy = false;
    for (const Observation& obs : seen) {
      auto found = jobs_.find(obs.cloudId);
      // The job may have been destroyed while the lock was open.
      if (found == jobs_.end() || obs.major.empty()) continue;
      Job& job = found->second;
      if (obs.cloudBytes >= 0 && (!job.quotaSent || job.cloudBytes != obs.cloudBytes)) {
        sendQuota(obs.cloudId, job, obs.cloudBytes);
      }
      if (obs.major == u"syncing") {
        busy = true;
        // Keeps the total from shrinking while work is under way. 10 needed items give 0 of 10, 4
        // left give 6 of 10, and if 9 are then needed the total grows to 9 + 6 = 15, with 6 done.
        if (obs.needItems + job.done > job.total) job.total = obs.needItems + job.done;
        job.done = job.total - obs.needItems;
        // A scan that finds nothing to send has no items to count.
        if (observed(job) && job.total > 0) {
          queue(u"sync.out.notify.job.progress",
                wire::fieldsDocument({{u"type", u"sync.out.notify.job.progress"},
                                      {u"cloudid", obs.cloudId},
                                      {u"items", wire::number(job.done)},
                                      {u"total", wire::number(job.total)},
                                      {u"timeleft", wire::number(obs.secondsLeft)}}));
        }
        report(obs.cloudId, job, obs.major, obs.minor, {});
      } else if (obs.major == u"idle" && obs.cloudBytes > quotaFor(obs.cloudId)) {
        // Outside syncing the counts go back to zero, so the next transfer starts its own. Too
        // much data in the cloud is told as a full disk once the job is idle.
        job.total = job.done = 0;
        report(obs.cloudId, job, u"error", u"disk_full", {});
      } else {
        job.total = job.done = 0;
        report(obs.cloudId, job, obs.major, obs.minor, obs.errors);
      }
    }
    // Grouped so that a job gets one message with all its changes. The pointers lead into
    // "changes", which is not altered while they are in use.
    std::map<std::u16string, std::vector<const FileChange*>> byCloud;
    for (const FileChange& change : changes) byCloud[change.cloudId].push_back(&change);
    for (const auto& [cloudId, list] : byCloud) {
      auto found = jobs_.find(cloudId);
      // Changes of a job that nobody observes are dropped, not kept for later.
      if (found == jobs_.end() || !observed(found->second)) continue;
      pugi::xml_document doc;
      pugi::xml_node message = doc.append_child("message");
      wire::appendText(message, u"type", u"sync.out.notify.job.fileevent");
      wire::appendText(message, u"cloudid", cloudId);
      pugi::xml_node events = message.append_child("events");
      for (const FileChange* change : list) {
        pugi::xml_node event = events.append_child("event");
        event.append_attribute("stage") = "after";
        event.append_attribute("operation") = utf8(operationOf(change->action)).c_str();
        event.append_attribute("path") = (found->second.localPath / change->path).c_str();
        event.append_attribute("is_folder") = change->isFolder ? "true" : "false";
        // The side whose folder the engine changed: a change seen here went to the cloud.
        event.append_attribute("side") = change->fromCloud ? "local" : "remote";
        event.append_attribute("err_type") = "success";
      }
      queue(u"sync.out.notify.job.fileevent", wire::serialize(doc));
      // A change the daemons made between two looks at the folder's state has no "syncing" of
      // its own, so the state is told again after it: the panel hears that the job is complete.
      found->second.statusSent = false;
    }
    // connected is this round's finding, while authorized_ is read now, so a withdrawal made
    // during the round still holds the message back.
    if (grantPending_ && connected && authorized_) {
      grantPending_ = false;
      wire::Fields fields{{u"type", u"sync.out.response.auth.grant"}, {u"status", kSuccess}};
      if (!pendingGrant_.empty()) fields.emplace_back(u"bucketid", pendingGrant_);
      queue(u"sync.out.response.auth.grant", wire::fieldsDocument(fields));
    }
    ready_ = configured && connected;
    // The number copied at the start of the round, not the present one: a later withdrawal was not
    // part of this round.
    if (configured) withdrawalsApplied_ = std::max(withdrawalsApplied_, withdrawals);
    if (scans > scansServed) {
      // The round that posted the scans does not count as their end, because its look at the state
      // may predate what they find.
      scansServed = scans;
    } else if (!busy && configured) {
      // A later round with nothing syncing and both configurations read completes the request, and
      // syncNow() returns.
      scansDone_ = std::max(scansDone_, scansServed);
    }
    changed_.notify_all();
    // With both daemons up the event poll slows the loop; in the other cases this short wait does,
    // and a request ends it early.
    if (!online || !w.cloudUp) changed_.wait_for(lock, std::chrono::milliseconds(300));
  }
  // Let go before the stops, so that callers woken by quitting_ can get the lock and leave.
  lock.unlock();
  w.local.stop();
  w.cloud.stop();
}

}  // namespace filespanel::syncthing
