/*
 * Plays a sync engine inside the process: it takes the host's request messages, keeps one mirror
 * job per cloud id, and queues replies and notifications for the host to collect. Requests and
 * test controls change state under mutex_ and ask for a pass through wake(). The worker thread, or
 * syncNow() where there is none, runs the passes with the mutex released and reports their results
 * under it. The condition variable changed_ serves queued messages, asked passes and held
 * transfers alike. A job's generation ties a pass to the job it began with, so late results are
 * dropped.
 */
#include "engine_peer.h"

#include <algorithm>
#include <fstream>
#include <pugixml.hpp>
#include <system_error>

#include "engine_wire.h"
#include "log_format.h"

namespace filespanel::standin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char16_t* kSuccess = wire::kSuccess;
// Limits progress messages while a file is being copied; the start of the transfers, a hold and a
// finished item are sent without regard to it.
constexpr std::chrono::milliseconds kProgressEvery{200};

using wire::appendErrors;
using wire::appendText;
using wire::insidePath;
using wire::nested;
using wire::number;
using wire::serialize;
using wire::usableCloudId;
using wire::utf8;
using wire::withoutLeadingSlashes;

const char16_t* operationName(MirrorOperation::Kind kind) {
  switch (kind) {
    case MirrorOperation::Kind::kCreate:
      return u"create";
    case MirrorOperation::Kind::kDelete:
      return u"delete";
    case MirrorOperation::Kind::kMove:
      return u"move";
    case MirrorOperation::Kind::kOverwrite:
      return u"overwrite";
  }
  return u"create";
}

}  // namespace

// Turns what a pass is doing into "syncing"/"transferring" and progress notifications: items
// done, items in all, and the seconds left at the rate so far.
class EnginePeer::Progress : public MirrorListener {
 public:
  Progress(EnginePeer& engine, const PassTicket& ticket) : engine_(engine), ticket_(ticket) {}

  // Restarts the clock here, so that time spent before the transfers were planned does not lower
  // the rate that send() works out.
  void transfersPlanned(int items, int64_t bytes) override {
    planned_ = items;
    bytes_ = bytes;
    started_ = Clock::now();
    {
      std::lock_guard<std::mutex> lock(engine_.mutex_);
      if (Job* job = engine_.currentJob(ticket_.cloudId, ticket_.generation)) {
        engine_.report(ticket_.cloudId, *job, {u"syncing", u"transferring", {}});
      }
    }
    // send() locks mutex_ itself, so the block above must have released it; a std::mutex cannot be
    // locked twice by one thread.
    send();
  }
  void copying(const std::string& path, int64_t done, int64_t total) override {
    fileDone_ = done;
    // A copy is held only while part of the file is still to come. The call that reports done
    // equal to total passes through.
    if (done < total && engine_.holdsCopyOf(ticket_.cloudId, path)) {
      // What the panel is told last is where the transfer stands while it is held.
      send();
      engine_.waitAtHold();
      return;
    }
    if (Clock::now() - lastSent_ >= kProgressEvery) send();
  }
  void itemFinished(int finished, int) override {
    finished_ = finished;
    // `done` in copying() counts within one file, so it is added to the total here and then
    // cleared; otherwise send() would count the finished file twice.
    bytesDone_ += fileDone_;
    fileDone_ = 0;
    send();
  }

 private:
  void send() {
    lastSent_ = Clock::now();
    const int64_t done = bytesDone_ + fileDone_;
    const double seconds = std::chrono::duration<double>(lastSent_ - started_).count();
    int64_t left = 0;
    // Remaining bytes divided by the rate so far, plus one so that unfinished work does not show
    // zero seconds. With 1000 bytes planned and 250 done in 3 seconds, 750 * 3 / 250 gives 9, sent
    // as 10. With nothing done yet there is no rate to divide by, and 0 is sent.
    if (done > 0 && bytes_ > done) {
      left = static_cast<int64_t>(static_cast<double>(bytes_ - done) * seconds /
                                  static_cast<double>(done)) +
             1;
    }
    std::lock_guard<std::mutex> lock(engine_.mutex_);
    Job* job = engine_.currentJob(ticket_.cloudId, ticket_.generation);
    if (job == nullptr || !engine_.observed(*job)) return;
    engine_.queueFields(u"sync.out.notify.job.progress",
                        {{u"type", u"sync.out.notify.job.progress"},
                         {u"cloudid", ticket_.cloudId},
                         {u"items", number(finished_)},
                         {u"total", number(planned_)},
                         {u"timeleft", number(left)}});
  }

  EnginePeer& engine_;
  // Held by reference: the ticket must outlive this object, as it does in passJob(), which makes
  // the listener on its own stack.
  const PassTicket& ticket_;
  int planned_ = 0, finished_ = 0;
  int64_t bytes_ = 0, bytesDone_ = 0, fileDone_ = 0;
  Clock::time_point started_ = Clock::now(), lastSent_{};
};

EngineOptions EnginePeer::defaultOptions() {
  EngineOptions options;
  options.stateFolder = wire::dataFolder("engine");
  options.welcomeText = "Files put here are kept in step with the cloud.\n";
  return options;
}

EnginePeer::EnginePeer() : EnginePeer(defaultOptions()) {}

void EnginePeer::settle() { syncNow(); }

// The thread starts in the body, when the members run() relies on, such as the mutex and the
// condition variable, have been built.
EnginePeer::EnginePeer(EngineOptions options)
    : options_(std::move(options)), quotaBytes_(options_.quotaBytes) {
  // Passes asked for by the host run on the host's own thread: it waits for them anyway.
  if (!options_.passesOnlyWhenAsked) thread_ = std::thread([this] { run(); });
}

// Setting quitting_ under the mutex keeps the worker from missing it between its check and its
// wait. The flag also ends a held transfer; without that, join() would wait forever for a pass
// stuck at the hold.
EnginePeer::~EnginePeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// A job's mirror knows the real folder, which follows the job's remote path; without a job the
// answer is the default "files" folder, which may not exist. This locks mutex_, so code already
// holding it asks the mirror directly.
fs::path EnginePeer::cloudFolder(const std::u16string& cloudId) const {
  if (!usableCloudId(cloudId)) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  auto job = jobs_.find(cloudId);
  if (job != jobs_.end()) return job->second.mirror->cloud();
  return options_.stateFolder / "clouds" / utf8(cloudId) / "files";
}

// Reads only options_ and takes no lock, which lets createJob() and answer() call it while they
// hold mutex_.
fs::path EnginePeer::archiveFolder(const std::u16string& cloudId) const {
  if (!usableCloudId(cloudId)) return {};
  return options_.stateFolder / "archive" / utf8(cloudId);
}

// The caller holds mutex_. notify_all is needed because waiters with different conditions share
// changed_, and a single wake-up could reach the wrong one.
void EnginePeer::queue(const std::u16string& name, const std::u16string& data) {
  queued_.push_back(wire::engineMessage(name, data));
  changed_.notify_all();
}

void EnginePeer::queueFields(const std::u16string& name, const Fields& fields) {
  queue(name, wire::fieldsDocument(fields));
}

// The caller holds mutex_. A counter rather than a flag keeps a request made during a pass from
// being lost. When passes run only when asked, this does nothing, and the change takes effect at
// the next syncNow().
void EnginePeer::wake() {
  if (options_.passesOnlyWhenAsked) return;
  ++passesAsked_;
  changed_.notify_all();
}

bool EnginePeer::observed(const Job& job) const { return common_.observes(job.userId); }

// The caller holds mutex_, and the pointer is good only until it is released. Null means the job
// was destroyed, made anew, enabled or disabled since the generation was taken, or the engine is
// stopped.
EnginePeer::Job* EnginePeer::currentJob(const std::u16string& cloudId, uint64_t generation) {
  auto job = jobs_.find(cloudId);
  if (job == jobs_.end() || job->second.generation != generation || !running_) return nullptr;
  return &job->second;
}

// A state already told is not repeated unless statusSent was cleared. Without an observer the
// state is still kept in job.last, where jobState() and the status request read it, but nothing is
// queued.
void EnginePeer::report(const std::u16string& cloudId, Job& job, const Reported& state) {
  if (job.statusSent && job.last == state) return;
  job.last = state;
  if (!observed(job)) return;
  job.statusSent = true;
  queue(u"sync.out.notify.job.status",
        wire::statusDocument(cloudId, state.major, state.minor, state.errors));
}

void EnginePeer::sendQuota(const std::u16string& cloudId, Job& job) {
  // quotaSent stays as it was when nobody listens, so a quota not yet told is tried again by the
  // next pass.
  if (!observed(job)) return;
  job.quotaSent = true;
  queueFields(u"sync.out.notify.job.quota", {{u"type", u"sync.out.notify.job.quota"},
                                             {u"cloudid", cloudId},
                                             {u"total", number(quotaBytes_)},
                                             {u"used", number(job.cloudBytes)}});
}

void EnginePeer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quitting_) {
    const auto asked = [this] { return quitting_ || passesAsked_ > passesDone_; };
    if (options_.passesOnlyWhenAsked) {
      changed_.wait(lock, asked);
    } else {
      // A timeout leads to a pass as well, so changes made on disk are noticed after scanPeriod
      // even if nobody asks.
      changed_.wait_for(lock, options_.scanPeriod, asked);
    }
    if (quitting_) break;
    runPasses(lock);
  }
}

// Entered and left with `lock` held, but released while the passes run, so that requests are
// answered meanwhile. jobs_ may change in that time, which is why the passes work from tickets
// gathered beforehand.
void EnginePeer::runPasses(std::unique_lock<std::mutex>& lock) {
  // Read before the tickets are made, so requests arriving during the passes do not count as
  // served. If passesAsked_ is 5 here and 6 at the end, passesDone_ becomes 5 and another round is
  // due.
  const uint64_t serving = passesAsked_;
  std::vector<PassTicket> tickets;
  // A stopped engine makes no tickets, yet the round still counts as done below, so a caller
  // waiting in syncNow() is not left to its timeout.
  if (running_) {
    for (auto& [cloudId, job] : jobs_) {
      if (!job.enabled) continue;
      tickets.push_back({cloudId, job.generation, job.mirror, job.failing, job.forgetJournal});
      job.forgetJournal = false;
    }
  }
  const int64_t quota = quotaBytes_;
  lock.unlock();
  for (const PassTicket& ticket : tickets) passJob(ticket, quota);
  lock.lock();
  // The maximum keeps a round that finishes late from lowering the count when two callers run
  // rounds side by side.
  passesDone_ = std::max(passesDone_, serving);
  changed_.notify_all();
}

void EnginePeer::passJob(const PassTicket& ticket, int64_t quota) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Job* job = currentJob(ticket.cloudId, ticket.generation);
    if (job == nullptr) return;
    // Connectivity is looked at first: an engine both offline and unauthorized reports
    // "connectivity". Either way the mirror is not touched.
    if (!online_) {
      report(ticket.cloudId, *job, {u"stopped", u"connectivity", {}});
      return;
    }
    if (!authorized_) {
      report(ticket.cloudId, *job, {u"stopped", u"auth", {}});
      return;
    }
  }
  if (ticket.forgetJournal) ticket.mirror->forgetJournal();
  Progress progress(*this, ticket);
  // Runs without mutex_, because the progress listener locks it during the pass.
  const MirrorPassResult result = ticket.mirror->runPass(quota, ticket.failing, progress);

  std::lock_guard<std::mutex> lock(mutex_);
  // Looked up again because the earlier pointer lost its protection when the mutex was released; a
  // job gone or changed since then gets no report.
  Job* job = currentJob(ticket.cloudId, ticket.generation);
  if (job == nullptr) return;
  if (result.outcome == MirrorPassResult::Outcome::kLocalFolderMissing) {
    report(ticket.cloudId, *job, {u"stopped", u"local_folder_missing", {}});
    return;
  }
  if (result.outcome == MirrorPassResult::Outcome::kLocalFolderInaccessible) {
    report(ticket.cloudId, *job, {u"stopped", u"local_folder_inaccessible", {}});
    return;
  }
  if (!result.operations.empty() && observed(*job)) {
    pugi::xml_document doc;
    pugi::xml_node message = doc.append_child("message");
    appendText(message, u"type", u"sync.out.notify.job.fileevent");
    appendText(message, u"cloudid", ticket.cloudId);
    pugi::xml_node events = message.append_child("events");
    // Both sides' operations name the file by its place in the local folder, where the user
    // finds it.
    for (const MirrorOperation& op : result.operations) {
      pugi::xml_node event = events.append_child("event");
      event.append_attribute("stage") = "after";
      event.append_attribute("operation") = utf8(operationName(op.kind)).c_str();
      event.append_attribute("path") = (job->localPath / op.path).c_str();
      if (op.kind == MirrorOperation::Kind::kMove) {
        event.append_attribute("to") = (job->localPath / op.to).c_str();
      }
      event.append_attribute("is_folder") = op.isFolder ? "true" : "false";
      event.append_attribute("side") =
          op.side == MirrorOperation::Side::kLocal ? "local" : "remote";
      event.append_attribute("err_type") = "success";
    }
    queue(u"sync.out.notify.job.fileevent", serialize(doc));
  }
  // cloudBytes is stored even when nobody hears of it, since the quota request answers from it
  // between passes.
  if (!job->quotaSent || job->cloudBytes != result.cloudBytes) {
    job->cloudBytes = result.cloudBytes;
    sendQuota(ticket.cloudId, *job);
  }
  // A cloud at its limit takes no upload, whether a file was just refused or the limit dropped
  // below what the cloud holds; the status names the folder whose uploads wait.
  if (result.quotaExceeded || result.cloudBytes > quota) {
    report(ticket.cloudId, *job,
           {u"idle", u"remote_quota", {{job->localPath.string(), "disk_full", "none", false}}});
  } else if (!result.errors.empty()) {
    report(ticket.cloudId, *job, {u"idle", u"item_errors", result.errors});
  } else {
    report(ticket.cloudId, *job, {u"idle", u"complete", {}});
  }
}

// The caller holds mutex_. The checks run before any folder is made, so a request they refuse
// leaves nothing on disk.
std::u16string EnginePeer::createJob(const std::u16string& cloudId, const std::u16string& userId,
                                     const std::u16string& localPath,
                                     const std::u16string& remotePath) {
  if (!usableCloudId(cloudId)) return u"failure";
  if (!authorized_) return u"unauthorized";
  if (jobs_.count(cloudId) != 0) return u"already_exists";
  // The leading slash has to go: appending an absolute path with the filesystem operator "/" would
  // replace the state folder instead of extending it.
  const std::string remote =
      withoutLeadingSlashes(utf8(remotePath.empty() ? u"/files" : remotePath));
  if (remote.empty() || !insidePath(remote)) return u"failure";
  // Normalizing works on the text alone: "/a/x/../b" becomes "/a/b", links are not resolved, and
  // the folder need not exist yet.
  const fs::path local = fs::path(utf8(localPath)).lexically_normal();
  if (localPath.empty() || !local.is_absolute()) return u"failure";
  // Overlap with the state folder or another job's folder is refused, since a mirror could
  // otherwise take its own cloud copy or another job's files for the user's changes.
  if (nested(local, options_.stateFolder)) return u"local_path_conflict";
  for (const auto& [id, job] : jobs_) {
    if (nested(local, job.localPath)) return u"local_path_conflict";
  }
  const fs::path cloud = options_.stateFolder / "clouds" / utf8(cloudId) / remote;
  std::error_code error;
  // Must be asked before create_directories, after which the folder exists in any case. A cloud
  // folder that was already there gets no welcome file, so one the user removed does not return.
  const bool fresh = !fs::exists(cloud, error);
  fs::create_directories(cloud, error);
  if (error) return u"failure";
  if (fresh && !options_.welcomeText.empty()) {
    std::ofstream(cloud / "Welcome.txt", std::ios::binary) << options_.welcomeText;
  }
  // The entry is added only once the folders are ready, so a failure above leaves no half-made job
  // behind.
  Job& job = jobs_[cloudId];
  job.userId = userId;
  job.localPath = local;
  job.mirror = std::make_shared<FolderMirror>(local, cloud, archiveFolder(cloudId));
  job.generation = nextGeneration_++;
  // Counted now so that a quota request made before the first pass has a figure to give.
  job.cloudBytes = FolderMirror::bytesUnder(cloud);
  return kSuccess;
}

std::u16string EnginePeer::restartJob(const std::u16string& cloudId, const std::u16string& action) {
  auto found = jobs_.find(cloudId);
  if (found == jobs_.end()) return u"does_not_exist";
  Job& job = found->second;
  if (action == u"restorefiles") {
    // The folder comes back and is filled from the cloud; nothing is taken as removed.
    std::error_code error;
    fs::create_directories(job.localPath, error);
    if (error) return u"local_folder_inaccessible";
    job.forgetJournal = true;
  }
  // Makes the next pass report its state even if it is unchanged, so a restart is followed by a
  // status. A disabled job is not enabled by this, and passes go on skipping it.
  job.statusSent = false;
  wake();
  return kSuccess;
}

// nullopt means the message is for another target. An empty string means it was addressed here,
// even if it could not be parsed or the engine is stopped; the actual reply goes through the queue
// and is collected with takeMessages().
std::optional<std::u16string> EnginePeer::answer(const OutgoingMessage& message) {
  if (message.targetId != wire::kEngineId) return std::nullopt;
  const std::unique_ptr<wire::Request> parsed = wire::parseRequest(message);
  if (!parsed) return std::u16string();
  const std::u16string& type = parsed->type;
  const std::u16string& responseType = parsed->responseType;
  const std::u16string& cloud = parsed->cloudId;

  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return std::u16string();  // nobody there to take it
  auto respond = [&](const std::u16string& status, const Fields& extra = {},
                     const std::vector<MirrorItemError>& errors = {}) {
    queue(responseType, wire::responseDocument(*parsed, status, extra, errors));
  };
  auto job = jobs_.find(cloud);
  // `job` is end() for an unknown cloud id, so the branches that use it test `known` first.
  // Destroying the job invalidates the iterator, and that branch does not use it again.
  const bool known = job != jobs_.end();

  if (type == u"sync.in.request.job.create") {
    respond(createJob(cloud, parsed->field("userid"), parsed->field("localpath"),
                      parsed->field("remotepath")));
  } else if (type == u"sync.in.request.job.destroy") {
    respond(jobs_.erase(cloud) != 0 ? kSuccess : u"does_not_exist");
  } else if (type == u"sync.in.request.job.enable") {
    if (!known) {
      respond(u"does_not_exist");
    } else if (!online_) {
      respond(u"connectivity");
    } else if (!authorized_) {
      respond(u"unauthorized");
    } else {
      job->second.enabled = true;
      // A new generation makes a pass begun before this request drop its result, so the status
      // that follows comes from a pass started afterwards.
      job->second.generation = nextGeneration_++;
      job->second.statusSent = false;
      respond(kSuccess);
      wake();
    }
  } else if (type == u"sync.in.request.job.disable") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      job->second.enabled = false;
      // Changed before the report, so a pass still copying cannot replace "disabled" with its own
      // outcome. The reply is queued ahead of the status, and the host receives them in that
      // order.
      job->second.generation = nextGeneration_++;
      respond(kSuccess);
      report(cloud, job->second, {u"disabled", u"disabled", {}});
    }
  } else if (type == u"sync.in.request.job.restart") {
    respond(restartJob(cloud, parsed->field("action")));
  } else if (type == u"sync.in.request.job.getquota") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      respond(kSuccess,
              {{u"total", number(quotaBytes_)}, {u"used", number(job->second.cloudBytes)}});
    }
  } else if (type == u"sync.in.request.job.getstatus") {
    if (!known) {
      respond(u"does_not_exist");
    } else {
      // Answers from the last recorded state and starts no pass, so it can lag behind what is on
      // disk.
      respond(kSuccess,
              {{u"majorstate", job->second.last.major}, {u"minorstate", job->second.last.minor}},
              job->second.last.errors);
    }
  } else if (type == u"sync.in.request.job.geturl") {
    const std::string path = withoutLeadingSlashes(utf8(parsed->field("path")));
    if (!known || !insidePath(path)) {
      respond(known ? u"failure" : u"does_not_exist");
    } else {
      std::string url;
      if (parsed->field("action") == u"viewarchive") {
        // The archive is made with its first removed file; an empty one still opens.
        std::error_code ec;
        fs::create_directories(archiveFolder(cloud), ec);
        url = wire::archiveAddress(cloudView(), cloud, archiveFolder(cloud));
      } else {
        url = wire::cloudAddress(cloudView(), cloud, job->second.mirror->cloud(), path);
      }
      respond(kSuccess, {{u"url", fromUtf8(url)}});
    }
  } else if (type == u"sync.in.request.job.getpath") {
    // The address of a file in the cloud (as the URL answer gives it) to its path in the folder.
    std::string relative;
    if (!known || !wire::pathInCloudFolder(utf8(parsed->field("url")), job->second.mirror->cloud(),
                                           cloud, cloudView(), relative)) {
      respond(u"does_not_exist");
    } else {
      respond(kSuccess, {{u"path", fromUtf8(relative)}});
    }
  } else {
    // Being optional, it tells "no observer was created" from "an observer for every user", which
    // is a present but empty string.
    std::optional<std::u16string> observerFor;
    common_.answer(
        *parsed,
        [&](const std::u16string& status, const wire::Fields& extra) { respond(status, extra); },
        observerFor);
    if (observerFor) {
      markUntoldForObserver(jobs_, *observerFor);
      wake();
    }
  }
  return std::u16string();
}

bool EnginePeer::waitForMessages(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return !queued_.empty(); });
}

bool EnginePeer::hasMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queued_.empty();
}

std::vector<IncomingMessage> EnginePeer::takeMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<IncomingMessage> taken;
  // The swap empties the queue in one step under the lock, so a message is handed out once and in
  // the order it was queued.
  taken.swap(queued_);
  return taken;
}

// Without a worker thread the round runs on the caller's thread, and the timeout has no effect.
// With one, a round already under way does not satisfy this request; the caller waits for the
// next.
bool EnginePeer::syncNow(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return false;
  ++passesAsked_;
  if (!thread_.joinable()) {
    runPasses(lock);
    return true;
  }
  changed_.notify_all();
  // Taken under the same lock as the increment, so it is this call's own number. Quitting also
  // ends the wait, and the result then still depends on whether the round was finished.
  const uint64_t target = passesAsked_;
  return changed_.wait_for(lock, timeout, [&] { return passesDone_ >= target || quitting_; }) &&
         passesDone_ >= target;
}

void EnginePeer::setOnline(bool online) {
  std::lock_guard<std::mutex> lock(mutex_);
  online_ = online;
  wake();
}

void EnginePeer::setQuotaBytes(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  quotaBytes_ = bytes;
  // The total has changed even if the used bytes have not, so the comparison in passJob() alone
  // would not send it.
  for (auto& entry : jobs_) entry.second.quotaSent = false;
  wake();
}

void EnginePeer::failItem(const std::u16string& cloudId, const std::u16string& relativePath,
                          const std::u16string& type, const std::u16string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto job = jobs_.find(cloudId);
  if (job == jobs_.end()) return;
  const std::string path = withoutLeadingSlashes(utf8(relativePath));
  // Keyed by path, so a second failure for the same item replaces the first. It is passed to the
  // mirror on later passes until clearItemFailures().
  job->second.failing[path] = {path, utf8(type), utf8(code), true};
  wake();
}

void EnginePeer::clearItemFailures(const std::u16string& cloudId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto job = jobs_.find(cloudId);
  if (job == jobs_.end()) return;
  job->second.failing.clear();
  wake();
}

void EnginePeer::grantAuthorization(const std::u16string& bucketId) {
  std::lock_guard<std::mutex> lock(mutex_);
  authorized_ = true;
  Fields fields{{u"type", u"sync.out.response.auth.grant"}, {u"status", kSuccess}};
  // An empty id leaves the field out rather than sending it blank.
  if (!bucketId.empty()) fields.emplace_back(u"bucketid", bucketId);
  queueFields(u"sync.out.response.auth.grant", fields);
  wake();
}

// Queued whether or not anybody observes a job, unlike status and quota.
void EnginePeer::withdrawAuthorization(const std::u16string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  authorized_ = false;
  // "success" tells the panel that the message is meant: its authorization is gone.
  queueFields(message, {{u"type", message}, {u"status", kSuccess}});
  wake();
}

void EnginePeer::failAuthorization() { withdrawAuthorization(u"sync.out.broadcast.auth.failed"); }

void EnginePeer::invalidateAuthorization() {
  withdrawAuthorization(u"sync.out.response.auth.invalidate");
}

void EnginePeer::ping() {
  std::lock_guard<std::mutex> lock(mutex_);
  queueFields(u"sync.out.response.app.ping",
              {{u"type", u"sync.out.response.app.ping"}, {u"status", kSuccess}});
}

void EnginePeer::selectMenu(const std::u16string& cloudId, const std::u16string& path,
                            const std::u16string& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto job = jobs_.find(cloudId);
  if (job == jobs_.end() || !observed(job->second)) return;
  queueFields(u"sync.out.notify.job.menuselected", {{u"type", u"sync.out.notify.job.menuselected"},
                                                    {u"cloudid", cloudId},
                                                    {u"path", path},
                                                    {u"action", action}});
}

// Jobs and queued messages stay. A pass under way loses its result because currentJob() now gives
// null, and a held transfer is let go.
void EnginePeer::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  common_.forgetObservers();
  changed_.notify_all();
}

void EnginePeer::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  // The jobs count as untold after a restart. As stop() dropped the observers, nothing is told
  // until one is created again.
  for (auto& entry : jobs_) entry.second.statusSent = entry.second.quotaSent = false;
  wake();
}

bool EnginePeer::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void EnginePeer::holdTransferOf(const std::u16string& cloudId, const std::u16string& relativePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_.asked = true;
  hold_.cloudId = cloudId;
  hold_.path = withoutLeadingSlashes(utf8(relativePath));
}

// The mutex is released between this check and waitAtHold(). A release in that gap does no harm,
// because the wait there tests hold_.asked again and ends at once.
bool EnginePeer::holdsCopyOf(const std::u16string& cloudId, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return hold_.asked && !hold_.waiting && running_ && hold_.cloudId == cloudId &&
         hold_.path == path;
}

void EnginePeer::waitAtHold() {
  std::unique_lock<std::mutex> lock(mutex_);
  hold_.waiting = true;
  changed_.notify_all();
  // Waiting gives up the mutex, so requests are still answered while the copy stands still.
  changed_.wait(lock, [this] { return !hold_.asked || !running_ || quitting_; });
  // Clearing the hold makes it serve once and ends the wait in releaseTransfer(), which needs
  // `waiting` to be false.
  hold_ = {};
  changed_.notify_all();
}

bool EnginePeer::waitUntilTransferHeld(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return hold_.waiting; });
}

// If no copy has reached the hold yet, this cancels it and returns without waiting.
void EnginePeer::releaseTransfer() {
  std::unique_lock<std::mutex> lock(mutex_);
  hold_.asked = false;
  changed_.notify_all();
  // Returns once the pass has left the hold, so a hold asked next is not taken for this one.
  changed_.wait(lock, [this] { return !hold_.waiting; });
}

// Gives the last recorded state even if it was never told to an observer, and a pair of empty
// strings for an unknown cloud id.
std::pair<std::u16string, std::u16string> EnginePeer::jobState(
    const std::u16string& cloudId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto job = jobs_.find(cloudId);
  if (job == jobs_.end()) return {};
  return {job->second.last.major, job->second.last.minor};
}

}  // namespace filespanel::standin
