#include "model_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "cloud_session.h"
#include "engine_peer.h"
#include "expected_texts.h"
#include "folder_mirror.h"
#include "live_host.h"
#include "log_format.h"
#include "panel_view.h"
#include "run_live.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using standin::toDisplayUtf8;

constexpr int kFileNames = 5;
constexpr int64_t kQuotaHigh = int64_t{10} << 30;
// A file the engine sends in more than one part, so its copy can be caught in the middle.
constexpr size_t kLargeFileBytes = 150000;
// How long a held transfer's step waits for the engine to reach the hold: a file the engine took
// in before the hold (under its temporary name) is moved, not sent, and never reaches it.
constexpr std::chrono::seconds kHoldTimeout{5};
// The users who sign in: the first, and the other one a step signs in instead.
const std::u16string kUsers[] = {u"ada", u"bob"};

struct StepInfo {
  StepKind kind;
  const char* code;  // the step's word in a sequence given on the command line
  const char* name;
  int weight;
};
// The file steps come often: they are what the panel reports on.
constexpr StepInfo kSteps[] = {
    {StepKind::kWriteLocal, "write-local", "write a file in the sync folder", 6},
    {StepKind::kWriteCloud, "write-cloud", "write a file in the cloud folder", 6},
    {StepKind::kChangeLocal, "change-local", "change a file in the sync folder", 4},
    {StepKind::kChangeCloud, "change-cloud", "change a file in the cloud folder", 4},
    {StepKind::kRemoveLocal, "remove-local", "remove a file from the sync folder", 2},
    {StepKind::kRemoveCloud, "remove-cloud", "remove a file from the cloud folder", 2},
    {StepKind::kRenameLocal, "rename-local", "rename a file in the sync folder", 2},
    {StepKind::kRenameCloud, "rename-cloud", "rename a file in the cloud folder", 2},
    {StepKind::kPause, "pause", "pause sync from the container's menu", 2},
    {StepKind::kResume, "resume", "resume sync from the container's menu", 3},
    {StepKind::kOffline, "offline", "the network goes down", 2},
    {StepKind::kOnline, "online", "the network comes back", 3},
    {StepKind::kQuotaLow, "quota-low", "the cloud's storage drops to what it holds", 2},
    {StepKind::kQuotaHigh, "quota-high", "the cloud's storage grows again", 3},
    {StepKind::kEngineStop, "engine-stop", "the sync engine stops", 2},
    {StepKind::kEngineStart, "engine-start", "the sync engine starts", 3},
    {StepKind::kUiQuit, "ui-quit", "the panel UI quits", 1},
    {StepKind::kUiStart, "ui-start", "the panel UI starts", 2},
    {StepKind::kPanelClose, "panel-close", "the container closes the panel", 1},
    {StepKind::kPanelOpen, "panel-open", "the container opens the panel", 2},
    {StepKind::kHoldOpen, "hold-open", "a program holds a file of the sync folder open for writing",
     1},
    {StepKind::kCloseHeld, "close-held", "the program closes the file it held", 2},
    {StepKind::kUnreadable, "unreadable", "the engine cannot read a file of the sync folder", 1},
    {StepKind::kReadableAgain, "readable", "the engine can read every file again", 2},
    {StepKind::kRestart, "restart", "the host restarts with its state kept", 1},
    {StepKind::kSignOutAndIn, "sign-out-in", "the user signs out and in again", 1},
    {StepKind::kErrorList, "error-list", "the user opens the list of files that could not sync", 2},
    {StepKind::kMoveFolders, "move-folders",
     "the user moves the sync folders through the file-open dialog", 1},
    {StepKind::kSignInOther, "sign-in-other", "the user signs out and another one signs in", 1},
    {StepKind::kHeldTransfer, "held-transfer",
     "files are written and the engine is caught in the middle of sending the largest", 4},
    {StepKind::kStartSync, "start-sync", "a user whose sync is off turns it on in the panel", 2},
};

const StepInfo& infoOf(StepKind kind) {
  for (const StepInfo& info : kSteps) {
    if (info.kind == kind) return info;
  }
  return kSteps[0];
}

std::string fileName(int index) { return "file" + std::to_string(index) + ".txt"; }

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Written under a hidden name and renamed, so the engine never sees half a file.
void writeBytes(const fs::path& path, const std::string& bytes) {
  const fs::path partial = path.parent_path() / ("." + path.filename().string() + ".partial");
  std::ofstream(partial, std::ios::binary) << bytes;
  std::error_code ec;
  fs::rename(partial, path, ec);
}

// Every regular file below `root` by its path relative to it, leaving out the mirror's own
// temporaries and the names the file managers' hidden list uses.
enum class Hidden { kLeftOut, kIncluded };

std::map<std::string, std::string> filesUnder(const fs::path& root,
                                              Hidden hidden = Hidden::kLeftOut) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (root.empty() || !fs::exists(root, ec)) return files;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file(ec)) continue;
    if (hidden == Hidden::kLeftOut &&
        (standin::FolderMirror::isScratchName(name) || name.rfind(".", 0) == 0)) {
      continue;
    }
    files[fs::relative(it->path(), root, ec).generic_string()] = readBytes(it->path());
  }
  return files;
}

// What the run has done to the world, kept by the run itself.
struct World {
  bool signedIn = true;
  bool paused = false;
  // A pause or resume asked while the engine was stopped is lost with it, and the stored choice
  // changes only with the engine's answer: until the next one the engine hears, either may hold.
  bool pauseUncertain = false;
  bool online = true;
  bool quotaLow = false;
  bool engineRunning = true;
  // A sign-in completes with the engine's authorization: one made while the engine was stopped
  // shows the panel no view until the engine runs again.
  bool signInWaitsForEngine = false;
  int user = 0;                           // which of kUsers is signed in
  std::pair<bool, bool> pauseOf[2] = {};  // paused and pauseUncertain of the one signed out
  // A user who never turned sync on on this computer: the other one, until the run turns it on.
  bool syncOff = false;
  bool syncOffOf[2] = {false, true};
  bool uiRunning = true;
  bool panelOpen = true;
  // The files the run expects, by name, with their bytes; the names written on both sides since
  // the last point where all was well may end either way (a conflict), so only their bytes are
  // followed, not where they end.
  std::map<std::string, std::string> files;
  std::map<std::string, std::set<char>> touched;  // 'l' and 'c': the sides written since
  // A new engine or a new job starts without the memory of what both sides held, and takes a
  // name that differs on the two sides as a conflict: until the next point where all is well,
  // every name written may end either way.
  bool journalLost = false;
  void touch(const std::string& name, char side) {
    if (journalLost) {
      touched[name] = {'l', 'c'};
    } else {
      touched[name].insert(side);
    }
  }
  void loseJournal() {
    journalLost = true;
    for (auto& [name, sides] : touched) sides = {'l', 'c'};
  }
  int heldFd = -1;  // a file of the sync folder held open for writing
  std::string heldName;
  std::set<std::string> unreadable;  // files the engine was told it cannot read
  // The engine holds a transfer in the middle until the step's check is done.
  bool transferHeld = false;
  bool allWell() const {
    return signedIn && !syncOff && !paused && !pauseUncertain && online && !quotaLow &&
           engineRunning && heldFd < 0 && unreadable.empty() && !transferHeld;
  }
  bool uncertain(const std::string& name) const {
    auto it = touched.find(name);
    return it != touched.end() && it->second.size() > 1;
  }
};

// The engine's own newest report of the public cloud's job, as delivered to the plug-in, and the
// quota figures the plug-in holds: the last ones the engine gave since the plug-in last forgot
// them (a sign-out, the engine's launch).
struct EngineReport {
  std::u16string major, minor;
  int64_t totalSpace = 0, usedSpace = 0;
  bool any() const { return !major.empty(); }
};

class Run {
 public:
  Run(const ModelRunOptions& options, std::ostream* out)
      : options_(options), out_(out), texts_(options.appletDirectory) {}
  ~Run() {
    if (world_.heldFd >= 0) ::close(world_.heldFd);
    if (host_ && world_.transferHeld) mirror().releaseTransfer();
    host_.reset();
    std::error_code ec;
    if (!state_.empty() && !options_.keepState) fs::remove_all(state_, ec);
  }

  ModelRunResult play(const std::vector<Step>& steps);

 private:
  LiveHostOptions hostOptions() const {
    LiveHostOptions o;
    o.libraryPath = options_.libraryPath;
    o.stateDirectory = state_ / "state";
    o.appletDirectory = options_.appletDirectory;
    o.localConfigPath = options_.localConfigPath;
    o.engineScanPeriod = std::chrono::milliseconds(100);
    return o;
  }
  bool startHost(std::string& error);
  bool signIn(std::string& error);
  void apply(const Step& step);
  void keepUnreadable();
  void act(const Step& step);
  void fileStep(const Step& step, size_t bytes = 0);
  void heldTransfer(const Step& step);
  void releaseTransfer();
  ReportedProgress newestProgress();
  bool checkTransfer(const PanelView& view, const EngineReport& report, ModelRunResult& result);
  bool checkQuotaTexts(const PanelView& view, const EngineReport& report, const std::string& state,
                       ModelRunResult& result);
  void quiet();
  EngineReport newestReport();
  bool check(const Step& step, ModelRunResult& result);
  bool checkView(ModelRunResult& result);
  bool checkFiles(ModelRunResult& result);
  bool errorListExpected();
  void moveFolders(const Step& step);
  bool checkErrorList(ModelRunResult& result);
  std::set<std::string> heldNames();
  bool fail(ModelRunResult& result, const std::string& check, const std::string& expected,
            const std::string& shown) {
    result.passed = false;
    result.check = check, result.expected = expected, result.shown = shown;
    return false;
  }
  void line(const std::string& text) {
    if (out_) *out_ << text << std::endl;
  }

  const ModelRunOptions& options_;
  std::ostream* out_;
  const ExpectedTexts texts_;
  fs::path state_;
  // The run drives the mirror stand-in, whose failure switches and archive it uses.
  standin::EnginePeer& mirror() { return dynamic_cast<standin::EnginePeer&>(host_->engine()); }
  std::unique_ptr<LiveHost> host_;
  World world_;
  int64_t quotaLowBytes_ = 1;   // the cloud's storage while it is low
  uint64_t eventsRead_ = 0;     // the host's events already looked at for new jobs
  uint64_t errorListFrom_ = 0;  // where the error list the step opened was asked for, or 0
  uint64_t transferFrom_ = 0;   // where the held transfer's step began
  std::string moveFailure_;     // what a folder move the step asked for did not do
  fs::path syncFolder_, cloudFolder_, archiveFolder_;
};

bool Run::startHost(std::string& error) {
  // The plug-in's store and the sync folders stay under the state folder, as in the demo, so a
  // restart finds them again.
  keepFilesUnder(state_ / "state");
  host_ = std::make_unique<LiveHost>(hostOptions());
  eventsRead_ = 0;
  if (!host_->start(error)) return false;
  if (world_.uiRunning) host_->ui().start(false);
  host_->setPanelShown(world_.panelOpen);
  // A new engine process: what the run has set stays true of the world.
  host_->setOnline(world_.online);
  host_->engine().setQuotaBytes(world_.quotaLow ? std::max<int64_t>(1, quotaLowBytes_)
                                                : kQuotaHigh);
  if (world_.signedIn && !signIn(error)) return false;
  if (!world_.engineRunning) {
    // The engine was stopped before the restart; the new one runs until the plug-in has set its
    // jobs up (the sign-in completes only with it), then stops again, so the run does not depend
    // on where in that setup it ends.
    host_->waitIdle(options_.quietTimeout);
    host_->engine().syncNow(options_.quietTimeout);
    host_->waitIdle(options_.quietTimeout);
    host_->setEngineRunning(false);
  }
  return true;
}

bool Run::signIn(std::string& error) {
  const uint64_t mark = host_->events().lastSequence();
  if (world_.syncOff || !world_.engineRunning) {
    // No job is asked for a user whose sync is off, nor while the engine is stopped (the sign-in
    // completes once it runs): the folders stay those known.
    host_->signIn(kUsers[world_.user]);
  } else if (!signInWithClouds(*host_, kUsers[world_.user], {}, options_.quietTimeout, error)) {
    return false;
  }
  // The sign-in tasks run on the plug-in's own thread and end by registering its observer for
  // the user; a user whose sync is off has no job to wait for.
  if (world_.engineRunning) {
    const std::string user = toDisplayUtf8(kUsers[world_.user]);
    host_->events().waitFor(
        mark,
        [&](const HostEvent& e) {
          return e.category == "engine" && e.name == u"sync.in.request.observer.create" &&
                 toDisplayUtf8(e.data).find("<filteruserid>" + user + "<") != std::string::npos;
        },
        options_.quietTimeout);
  }
  const std::vector<CloudFolders> clouds = cloudFolders(*host_, {});
  if (clouds.empty() || clouds.front().syncFolder.empty()) {
    if ((world_.syncOff || !world_.engineRunning) && !syncFolder_.empty()) return true;
    error = "no sync folder for the public cloud";
    return false;
  }
  syncFolder_ = clouds.front().syncFolder;
  cloudFolder_ = clouds.front().cloudFolder;
  archiveFolder_ = mirror().archiveFolder(kPublicCloudId);
  return true;
}

// Until nothing is queued or running, with the engine made to finish passes in between, so that
// what it found has reached the plug-in and what the plug-in asked has reached it.
void Run::quiet() {
  host_->waitIdle(options_.quietTimeout);
  // A held transfer keeps the engine's pass from ending: quiet is then all delivered.
  if (world_.transferHeld) return;
  for (int pass = 0; pass < 3; ++pass) {
    keepUnreadable();
    if (world_.engineRunning) host_->engine().syncNow(options_.quietTimeout);
    host_->waitIdle(options_.quietTimeout);
  }
}

EngineReport Run::newestReport() {
  EngineReport report;
  for (const HostEvent& e : host_->events().since(0)) {
    // The plug-in puts its records of every cloud back to their first values as it registers its
    // observer with the engine, at a sign-in and at the engine's launch (a sign-out removed them
    // before). A delivery is logged when it ends, so the engine's answers to what the launch
    // asked may be logged before the launch itself: the request is the mark that keeps the order.
    if (e.category == "engine" && e.name == u"sync.in.request.observer.create") {
      report.totalSpace = report.usedSpace = 0;
      continue;
    }
    if (e.category != "delivery") continue;
    const bool status =
        e.name == u"sync.out.notify.job.status" || e.name == u"sync.out.response.job.getstatus";
    const bool quota =
        e.name == u"sync.out.notify.job.quota" || e.name == u"sync.out.response.job.getquota";
    if (!status && !quota) continue;
    pugi::xml_document doc;
    if (!parseXml(e.data, doc) || textAt(doc, "/message/cloudid") != kPublicCloudId) continue;
    if (quota) {
      report.totalSpace =
          std::max<int64_t>(0, std::atoll(toDisplayUtf8(textAt(doc, "/message/total")).c_str()));
      report.usedSpace =
          std::max<int64_t>(0, std::atoll(toDisplayUtf8(textAt(doc, "/message/used")).c_str()));
      continue;
    }
    // The answer to the plug-in's question about the job's state is as much the engine's word as
    // its notice; one without states (a job it does not know) says nothing of them.
    const std::u16string major = textAt(doc, "/message/majorstate");
    if (major.empty()) continue;
    report.major = major;
    report.minor = textAt(doc, "/message/minorstate");
  }
  // The engine's answers are delivered in no set order, so an older one may come after its newest
  // notice: while it runs, its job's own state is the truth the panel must show once all is
  // delivered.
  if (world_.engineRunning) {
    auto [major, minor] = mirror().jobState(kPublicCloudId);
    if (!major.empty()) report.major = major, report.minor = minor;
  }
  return report;
}

void Run::fileStep(const Step& step, size_t size) {
  const bool local = step.kind == StepKind::kWriteLocal || step.kind == StepKind::kChangeLocal ||
                     step.kind == StepKind::kRemoveLocal || step.kind == StepKind::kRenameLocal;
  const fs::path root = local ? syncFolder_ : cloudFolder_;
  // A user whose sync is off has no sync folder (the one left was renamed for its user).
  std::error_code missing;
  if (root.empty() || (local && world_.syncOff) || !fs::is_directory(root, missing)) return;
  const char side = local ? 'l' : 'c';
  const std::string name = fileName(step.file);
  const fs::path path = root / name;
  std::error_code ec;
  const bool exists = fs::is_regular_file(path, ec);
  std::string bytes;
  if (size == 0) size = 2000 + step.tag % 3000;
  for (int i = 0; bytes.size() < size; ++i) {
    bytes += name + " from the " + (local ? "sync" : "cloud") + " folder, version " +
             std::to_string(step.tag) + ", line " + std::to_string(i) + "\n";
  }
  switch (step.kind) {
    case StepKind::kWriteLocal:
    case StepKind::kWriteCloud:
    case StepKind::kChangeLocal:
    case StepKind::kChangeCloud:
      if (!exists && (step.kind == StepKind::kChangeLocal || step.kind == StepKind::kChangeCloud))
        return;
      writeBytes(path, bytes);
      world_.files[name] = bytes;
      world_.touch(name, side);
      return;
    case StepKind::kRemoveLocal:
    case StepKind::kRemoveCloud:
      if (!exists) return;
      fs::remove(path, ec);
      world_.files.erase(name);
      world_.touch(name, side);
      return;
    default: {
      const std::string to =
          fileName((step.file + 1 + static_cast<int>(step.tag % 3)) % kFileNames);
      if (!exists || fs::exists(root / to, ec)) return;
      const std::string moved = readBytes(path);
      fs::rename(path, root / to, ec);
      if (ec) return;
      world_.files.erase(name);
      world_.files[to] = moved;
      world_.touch(name, side);
      world_.touch(to, side);
      return;
    }
  }
}

// Files written on one side, the largest last by name, with the engine told to hold the largest's
// copy once its first part is across: the check that follows sees the panel while a transfer is
// in progress, and the hold is let go after it. Where nothing would be sent (sync paused, off,
// offline, ...) the files are only written.
void Run::heldTransfer(const Step& step) {
  const StepKind write = step.tag % 2 == 0 ? StepKind::kWriteLocal : StepKind::kWriteCloud;
  // Files the engine cannot read or a file held open leave the others to be sent.
  const bool sent = world_.signedIn && !world_.syncOff && !world_.paused &&
                    !world_.pauseUncertain && world_.online && !world_.quotaLow &&
                    world_.engineRunning && !world_.signInWaitsForEngine && !syncFolder_.empty();
  transferFrom_ = host_->events().lastSequence();
  if (sent) mirror().holdTransferOf(kPublicCloudId, standin::fromUtf8(fileName(step.file)));
  for (int i = 0; i < step.file; ++i) {
    if ((step.tag >> (i + 1)) & 1) fileStep({write, i, step.tag + static_cast<uint32_t>(i)});
  }
  fileStep({write, step.file, step.tag}, kLargeFileBytes * (1 + step.tag % 3));
  if (!sent) return;
  if (mirror().waitUntilTransferHeld(kHoldTimeout)) {
    world_.transferHeld = true;
    return;
  }
  mirror().releaseTransfer();
  line("  no transfer was caught in the middle");
}

void Run::releaseTransfer() {
  if (!world_.transferHeld) return;
  mirror().releaseTransfer();
  world_.transferHeld = false;
}

// The engine's newest progress notification of the public cloud since the step began, as
// delivered (the engine's notifications are delivered in the order it sent them).
ReportedProgress Run::newestProgress() {
  ReportedProgress progress;
  for (const HostEvent& e : host_->events().since(transferFrom_)) {
    if (e.category != "delivery" || e.name != u"sync.out.notify.job.progress") continue;
    pugi::xml_document doc;
    if (!parseXml(e.data, doc) || textAt(doc, "/message/cloudid") != kPublicCloudId) continue;
    progress = {};
    const auto count = [&doc](const char* query, std::optional<int64_t>& into) {
      if (doc.select_node(query)) into = std::atoll(toDisplayUtf8(textAt(doc, query)).c_str());
    };
    count("/message/items", progress.items);
    count("/message/total", progress.total);
    count("/message/timeleft", progress.secondsLeft);
  }
  return progress;
}

void Run::apply(const Step& step) {
  act(step);
  keepUnreadable();
}

// The engine forgets its failures with a job it makes anew (after a sign-in, a restart, its own
// start), which may come only once the plug-in's tasks have run: the files it cannot read stay
// so in the world.
void Run::keepUnreadable() {
  for (const std::string& name : world_.unreadable) {
    mirror().failItem(kPublicCloudId, standin::fromUtf8(name), u"local_err", u"access_denied");
  }
}

void Run::act(const Step& step) {
  LiveHost& host = *host_;
  switch (step.kind) {
    case StepKind::kPause:
    case StepKind::kResume:
      // A cloud whose sync is off is offered neither in the container's menu.
      if (!world_.signedIn || world_.syncOff) return;
      host.container().notify(u"ContainerMenuItemClicked",
                              step.kind == StepKind::kPause
                                  ? u"<data><context>ContextMenuPauseSync</context></data>"
                                  : u"<data><context>ContextMenuResumeSync</context></data>");
      world_.paused = step.kind == StepKind::kPause;
      world_.pauseUncertain = !world_.engineRunning;
      return;
    case StepKind::kOffline:
    case StepKind::kOnline:
      world_.online = step.kind == StepKind::kOnline;
      host.setOnline(world_.online);
      return;
    case StepKind::kQuotaLow:
      quotaLowBytes_ = standin::FolderMirror::bytesUnder(cloudFolder_);
      host.engine().setQuotaBytes(std::max<int64_t>(1, quotaLowBytes_));
      world_.quotaLow = true;
      return;
    case StepKind::kQuotaHigh:
      host.engine().setQuotaBytes(kQuotaHigh);
      world_.quotaLow = false;
      return;
    case StepKind::kEngineStop:
      // The engine's process ends, and the container sees it end.
      host.setEngineRunning(false);
      world_.engineRunning = false;
      return;
    case StepKind::kEngineStart:
      host.setEngineRunning(true);
      world_.engineRunning = true;
      world_.signInWaitsForEngine = false;
      return;
    case StepKind::kUiQuit:
      if (world_.uiRunning) host.ui().quit();
      world_.uiRunning = false;
      return;
    case StepKind::kUiStart:
      // The UI's end took the panel out of view for the plug-in; the container shows it again.
      if (!world_.uiRunning) host.ui().start(false);
      if (!world_.uiRunning && world_.panelOpen) host.setPanelShown(true);
      world_.uiRunning = true;
      return;
    case StepKind::kPanelClose:
    case StepKind::kPanelOpen:
      world_.panelOpen = step.kind == StepKind::kPanelOpen;
      host.setPanelShown(world_.panelOpen);
      return;
    case StepKind::kHoldOpen: {
      const fs::path path = syncFolder_ / fileName(step.file);
      std::error_code ec;
      if (world_.heldFd >= 0 || syncFolder_.empty() || !fs::is_regular_file(path, ec)) return;
      world_.heldFd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      world_.heldName = fileName(step.file);
      return;
    }
    case StepKind::kCloseHeld:
      if (world_.heldFd >= 0) ::close(world_.heldFd);
      world_.heldFd = -1;
      return;
    case StepKind::kUnreadable:
      world_.unreadable.insert(fileName(step.file));
      break;
    case StepKind::kMoveFolders:
      moveFolders(step);
      return;
    case StepKind::kHeldTransfer:
      heldTransfer(step);
      return;
    case StepKind::kStartSync:
      // The button is on the panel of a user whose sync is off; the plug-in opens the new sync
      // folder once the engine has enabled its job (the run's opener opens nothing).
      if (!world_.signedIn || !world_.syncOff || world_.signInWaitsForEngine || !world_.uiRunning ||
          !world_.panelOpen || !world_.engineRunning || !world_.online) {
        return;
      }
      host.ui().send(u"HandleMessagesFromUI",
                     u"<xmldata><action>handleStartSyncButtonClick</action><cloudID>" +
                         std::u16string(kPublicCloudId) + u"</cloudID></xmldata>");
      world_.syncOff = false;
      world_.syncOffOf[world_.user] = false;
      return;
    case StepKind::kErrorList:
      // Opened only where the engine reports files it could not sync: an empty list opens a web
      // page in the browser instead.
      errorListFrom_ = 0;
      if (!errorListExpected()) return;
      errorListFrom_ = host.events().lastSequence();
      host.ui().send(u"HandleMessagesFromUI",
                     u"<xmldata><action>handleFilesLearnMoreLinkClick</action><cloudID>" +
                         std::u16string(kPublicCloudId) + u"</cloudID></xmldata>");
      return;
    case StepKind::kReadableAgain:
      world_.unreadable.clear();
      mirror().clearItemFailures(kPublicCloudId);
      return;
    case StepKind::kRestart: {
      host_.reset();
      std::string error;
      if (!startHost(error)) line("  restart: " + error);
      return;
    }
    case StepKind::kSignOutAndIn:
    case StepKind::kSignInOther: {
      host.signOut();
      if (step.kind == StepKind::kSignInOther) {
        // Each user's pause is their own choice, kept for their next sign-in.
        world_.pauseOf[world_.user] = {world_.paused, world_.pauseUncertain};
        world_.syncOffOf[world_.user] = world_.syncOff;
        world_.user = 1 - world_.user;
        world_.paused = world_.pauseOf[world_.user].first;
        world_.pauseUncertain = world_.pauseOf[world_.user].second;
        world_.syncOff = world_.syncOffOf[world_.user];
      }
      host.waitIdle(options_.quietTimeout);
      std::string error;
      if (!signIn(error)) line("  sign-in: " + error);
      // The sign-out made the plug-in forget the panel UI and take the panel out of view: the UI
      // announces itself again, as after its own start, and the container shows the panel.
      if (world_.uiRunning) host.ui().start(false);
      host.setPanelShown(world_.panelOpen);
      world_.signedIn = true;
      world_.signInWaitsForEngine = !world_.engineRunning;
      return;
    }
    default:
      fileStep(step);
  }
}

// What the panel must show, from the world and the engine's newest report. The rules: a paused
// cloud shows paused whatever the engine says; a stopped engine syncs nothing, so the panel may
// not say it is up to date; otherwise the engine's report decides: idle and complete is synced
// (and no no-network scrim), no network, no room in the cloud, items it could not sync and a
// refused authorization are sync errors, out of storage with its own status text; a file held
// open or one the engine cannot read is an item error, a sync error too.
bool Run::checkView(ModelRunResult& result) {
  if (!world_.signedIn || world_.signInWaitsForEngine || !world_.uiRunning || !world_.panelOpen) {
    return true;
  }
  const PanelView view = panelView(host_->events());
  const std::string shown = describe(view);
  if (world_.syncOff) {
    if (view.viewState != u"FA_STATE_SYNC_OFF") {
      return fail(result, "view", "a user whose sync is off: view FA_STATE_SYNC_OFF", shown);
    }
    return true;
  }
  if (world_.pauseUncertain) return true;
  if (world_.paused) {
    if (view.viewState != u"FA_STATE_SYNC_PAUSED" || view.statusText != u"Paused") {
      return fail(result, "view", "paused: view FA_STATE_SYNC_PAUSED, status \"Paused\"", shown);
    }
    return true;
  }
  if (!world_.engineRunning) {
    if (view.viewState == u"FA_STATE_SYNCED" || view.statusText == u"Up to date") {
      return fail(result, "view", "the engine stopped: not synced, not \"Up to date\"", shown);
    }
    return true;
  }
  const EngineReport report = newestReport();
  if (world_.transferHeld) return checkTransfer(view, report, result);
  const std::string reported =
      "the engine's newest report " + toDisplayUtf8(report.major + u"/" + report.minor);
  if (world_.allWell() && !(report.major == u"idle" && report.minor == u"complete")) {
    return fail(result, "engine",
                "all well (online, room, running, not paused): the engine reports idle/complete",
                reported);
  }
  const bool otherwiseWell = world_.signedIn && !world_.paused && !world_.pauseUncertain &&
                             world_.online && !world_.quotaLow && world_.engineRunning;
  if (otherwiseWell && !world_.unreadable.empty() &&
      !(report.major == u"idle" && report.minor == u"item_errors")) {
    return fail(result, "engine", "a file it cannot read: the engine reports idle/item_errors",
                reported);
  }
  // Without the cloud's quota figures (none since the plug-in forgot them, or an empty cloud)
  // the panel cannot show its synced or error view with their texts: it shows the cloud not
  // synced, which is true.
  const bool quotaKnown = report.totalSpace > 0;
  if (report.major == u"idle" && report.minor == u"complete" &&
      (!quotaKnown || report.usedSpace <= 0)) {
    if (view.viewState != u"FA_STATE_NOT_SYNCED") {
      return fail(result, "view", reported + " without quota figures: view FA_STATE_NOT_SYNCED",
                  shown);
    }
    return true;
  }
  if (report.major == u"idle" && report.minor == u"complete") {
    if (view.viewState != u"FA_STATE_SYNCED" || view.statusText != u"Up to date") {
      return fail(result, "view", reported + ": view FA_STATE_SYNCED, status \"Up to date\"",
                  shown);
    }
    if (view.alert.rfind(u"show_no_network", 0) == 0 || view.alert.rfind(u"no_network", 0) == 0) {
      return fail(result, "scrim", reported + ": no no-network scrim", shown);
    }
    if (view.statusBarShown) return fail(result, "view", reported + ": no status bar", shown);
    return checkQuotaTexts(view, report, reported, result);
  }
  const bool error = (report.major == u"stopped" && report.minor == u"connectivity") ||
                     (report.major == u"error" && report.minor == u"disk_full") ||
                     (report.major == u"idle" && report.minor == u"item_errors");
  if (error && !quotaKnown) {
    if (view.viewState != u"FA_STATE_NOT_SYNCED") {
      return fail(result, "view", reported + " without quota figures: view FA_STATE_NOT_SYNCED",
                  shown);
    }
    return true;
  }
  if (error && view.viewState != u"FA_STATE_SYNC_ERROR") {
    return fail(result, "view", reported + ": view FA_STATE_SYNC_ERROR", shown);
  }
  if (report.major == u"error" && report.minor == u"disk_full" &&
      view.statusText != u"Out of storage") {
    return fail(result, "view", reported + ": status \"Out of storage\"", shown);
  }
  return true;
}

// The used-of-total and percentage texts of the quota figures the plug-in was given last.
bool Run::checkQuotaTexts(const PanelView& view, const EngineReport& report,
                          const std::string& state, ModelRunResult& result) {
  const std::u16string quota = texts_.quota(report.usedSpace, report.totalSpace);
  const std::u16string percentage = texts_.percentage(report.usedSpace, report.totalSpace);
  // The figures go with what was shown, so that a shorter sequence with other figures still
  // counts as the same failure while it is shrunk.
  if (view.quotaText != quota || view.percentageText != percentage) {
    return fail(result, "quota texts", state + ": the quota texts of the engine's figures",
                std::to_string(report.usedSpace) + " of " + std::to_string(report.totalSpace) +
                    " bytes, expected \"" + toDisplayUtf8(quota) + "\" \"" +
                    toDisplayUtf8(percentage) + "\"; shown " + describe(view));
  }
  return true;
}

// In the middle of a transfer the engine reports it syncing, and the panel says so with the
// engine's own counts: the syncing view with its quota texts, the status bar with how many items
// of how many are done and the time left, the syncing icon. Without quota figures the state rules
// turn the syncing view into not synced, which shows no status bar.
bool Run::checkTransfer(const PanelView& view, const EngineReport& report, ModelRunResult& result) {
  const std::string reported = "a transfer held in the middle, the engine's report " +
                               toDisplayUtf8(report.major + u"/" + report.minor);
  if (!(report.major == u"syncing" && report.minor == u"transferring")) {
    return fail(result, "engine",
                "a transfer held in the middle: the engine reports syncing/transferring", reported);
  }
  const std::string shown = describe(view);
  if (report.totalSpace <= 0 || report.usedSpace <= 0) {
    if (view.viewState != u"FA_STATE_NOT_SYNCED" || view.statusBarShown) {
      return fail(result, "progress",
                  reported + " without quota figures: view FA_STATE_NOT_SYNCED, no status bar",
                  shown);
    }
    return true;
  }
  const ReportedProgress progress = newestProgress();
  if (!progress.total) return fail(result, "engine", reported + ": a progress report", "none");
  const std::u16string status = texts_.text("SyncingStatusText");
  const std::u16string message = texts_.progressMessage(progress);
  const std::u16string progressLine = texts_.progressLine(progress);
  if (view.viewState != u"FA_STATE_SYNCING" || view.statusText != status || !view.statusBarShown ||
      view.statusBar != message || view.statusBarProgress != progressLine || view.icon != u"sync") {
    const auto count = [](const std::optional<int64_t>& n) {
      return n ? std::to_string(*n) : std::string("-");
    };
    return fail(result, "progress",
                reported + ": view FA_STATE_SYNCING, status \"" + toDisplayUtf8(status) +
                    "\", the status bar with the engine's counts, icon sync",
                "items " + count(progress.items) + " of " + count(progress.total) + ", " +
                    count(progress.secondsLeft) + " s left, expected the status bar \"" +
                    toDisplayUtf8(message) + "\" \"" + toDisplayUtf8(progressLine) + "\"; shown " +
                    shown);
  }
  return checkQuotaTexts(view, report, reported, result);
}

// No file is lost: each one the run expects is, byte for byte, in the sync folder, the cloud
// folder or the archive. Where all is well both folders hold the same files, and each name the
// run wrote on one side only holds its newest bytes; a name it removed is gone from both.
bool Run::checkFiles(ModelRunResult& result) {
  if (syncFolder_.empty()) return true;
  const auto local = filesUnder(syncFolder_);
  const auto cloud = filesUnder(cloudFolder_);
  std::set<std::string> kept;
  for (const auto* side : {&local, &cloud}) {
    for (const auto& [name, bytes] : *side) kept.insert(bytes);
  }
  for (const auto& [name, bytes] : filesUnder(archiveFolder_)) kept.insert(bytes);
  // A signed-out user's sync folder is renamed for them, and a move takes it elsewhere: files not
  // synced yet stay in it, on this computer.
  for (const fs::path& root : {state_ / "state" / "home", state_ / "moves"}) {
    for (const auto& [name, bytes] : filesUnder(root)) kept.insert(bytes);
  }
  for (const auto& [name, bytes] : world_.files) {
    if (kept.count(bytes) == 0) {
      // Where the bytes are, if anywhere: a hidden temporary of the engine is no place for them.
      std::string where = "lost: no file holds those bytes";
      for (const fs::path& root : {syncFolder_, cloudFolder_, archiveFolder_}) {
        for (const auto& [hiddenName, hiddenBytes] : filesUnder(root, Hidden::kIncluded)) {
          if (hiddenBytes == bytes)
            where = "only in the hidden file " + (root / hiddenName).string();
        }
      }
      return fail(result, "files",
                  name + " (" + std::to_string(bytes.size()) +
                      " bytes) in the sync folder, the cloud folder or the archive",
                  where);
    }
  }
  const EngineReport report = newestReport();
  if (!world_.allWell() || !(report.major == u"idle" && report.minor == u"complete")) return true;
  for (const auto& [name, bytes] : local) {
    auto there = cloud.find(name);
    if (there == cloud.end() || there->second != bytes) {
      return fail(result, "files", name + " the same in both folders",
                  there == cloud.end() ? "missing in the cloud folder" : "other bytes there");
    }
  }
  for (const auto& [name, bytes] : cloud) {
    if (local.count(name) == 0) {
      return fail(result, "files", name + " the same in both folders",
                  "missing in the sync folder");
    }
  }
  for (const auto& [name, sides] : world_.touched) {
    if (world_.uncertain(name)) continue;
    auto expected = world_.files.find(name);
    auto found = local.find(name);
    if (expected == world_.files.end() && found != local.end()) {
      return fail(result, "files", name + " removed from both folders", "still there");
    }
    if (expected != world_.files.end() &&
        (found == local.end() || found->second != expected->second)) {
      return fail(result, "files", name + " with its newest bytes in both folders",
                  found == local.end() ? "missing" : "other bytes");
    }
  }
  // All is well and checked: what both folders hold now is the world the next steps change.
  world_.files = local;
  world_.touched.clear();
  world_.journalLost = false;
  return true;
}

bool Run::check(const Step&, ModelRunResult& result) {
  // The job the plug-in asked for last is on the sync folder of the user signed in now.
  const std::vector<CloudFolders> clouds = cloudFolders(*host_, {});
  if (!clouds.empty() && !clouds.front().syncFolder.empty()) {
    syncFolder_ = clouds.front().syncFolder;
  }
  // The engine makes each job it is asked to create afresh, without the memory of what both
  // sides held; the plug-in asks for one after a sign-in, a restart and whenever it recovers.
  for (const HostEvent& e : host_->events().since(eventsRead_)) {
    eventsRead_ = e.sequence;
    if (e.category == "engine" &&
        (e.name == u"sync.in.request.job.create" || e.name == u"sync.in.request.job.restart")) {
      world_.loseJournal();
    }
  }
  if (!moveFailure_.empty()) {
    const std::string shown = moveFailure_;
    moveFailure_.clear();
    return fail(result, "folder move", "the public cloud's job on the folder chosen", shown);
  }
  return checkView(result) && checkErrorList(result) && checkFiles(result);
}

// From the preference page: the folder location's button, the file-open dialog answered with a
// new folder (two take turns), the confirmation answered OK. The files go with the folders.
void Run::moveFolders(const Step& step) {
  if (!world_.signedIn || world_.syncOff || world_.signInWaitsForEngine || !world_.engineRunning ||
      !world_.uiRunning || syncFolder_.empty()) {
    return;
  }
  const fs::path target = state_ / "moves" / (step.tag % 2 == 0 ? "a" : "b");
  if (syncFolder_.parent_path() == target) return;
  std::error_code ec;
  fs::create_directories(target, ec);
  LiveHost& host = *host_;
  const auto waitFor = [&](uint64_t mark, const char* category, const char16_t* name) {
    return host.events()
        .waitFor(
            mark, [&](const HostEvent& e) { return e.category == category && e.name == name; },
            options_.quietTimeout)
        .has_value();
  };
  uint64_t mark = host.events().lastSequence();
  host.container().notify(u"CreatePrefsView", u"");
  if (!waitFor(mark, "ui", u"CreatePrefView")) {
    moveFailure_ = "no preference page";
    return;
  }
  host.ui().send(u"HandlePrefMessagesFromUI",
                 u"<data><userAction>ChangeFolderLocation</userAction><value>change</value>"
                 u"<cloudID>" +
                     std::u16string(kPublicCloudId) + u"</cloudID></data>");
  if (!waitFor(mark, "fileOpenDialog", u"ShowFileOpenDialogWithData")) {
    moveFailure_ = "no file-open dialog";
    return;
  }
  mark = host.events().lastSequence();
  host.nativeContainer().choose(standin::fromUtf8(target.string()));
  if (!waitFor(mark, "alertList", u"ShowAlertWithList")) {
    moveFailure_ = "no move confirmation";
    return;
  }
  host.container().answerAlert(ContainerApplet::AlertAnswer::kOk);
  host.waitIdle(options_.quietTimeout);
  const std::vector<CloudFolders> clouds = cloudFolders(host, {});
  if (clouds.empty() || clouds.front().syncFolder.parent_path() != target) {
    moveFailure_ = "the job still on " +
                   (clouds.empty() ? std::string("no folder") : clouds.front().syncFolder.string());
    return;
  }
  syncFolder_ = clouds.front().syncFolder;
  line("  sync folder moved to " + syncFolder_.string());
}

// The panel shows the engine's item errors: with the rest well and files it cannot read.
bool Run::errorListExpected() {
  const EngineReport report = newestReport();
  return world_.signedIn && !world_.syncOff && !world_.signInWaitsForEngine && world_.uiRunning &&
         world_.panelOpen && !world_.paused && !world_.pauseUncertain && world_.online &&
         !world_.quotaLow && world_.engineRunning && !world_.unreadable.empty() &&
         report.major == u"idle" && report.minor == u"item_errors" && report.totalSpace > 0;
}

// The names of the file held open: the one it was opened under, and the one it has now (the
// engine moves a file changed on both sides to a conflicted-copy name, open or not).
std::set<std::string> Run::heldNames() {
  std::set<std::string> names;
  struct stat held {};
  if (world_.heldFd < 0 || ::fstat(world_.heldFd, &held) != 0) return names;
  names.insert(world_.heldName);
  std::error_code ec;
  for (auto it = fs::directory_iterator(syncFolder_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat file {};
    if (::stat(it->path().c_str(), &file) == 0 && file.st_dev == held.st_dev &&
        file.st_ino == held.st_ino) {
      names.insert(it->path().filename().string());
    }
  }
  return names;
}

// The list holds each file the engine cannot read, and no other but the one held open; the run
// then closes it.
bool Run::checkErrorList(ModelRunResult& result) {
  if (errorListFrom_ == 0) return true;
  const uint64_t from = errorListFrom_;
  errorListFrom_ = 0;
  std::optional<HostEvent> list;
  for (const HostEvent& e : host_->events().since(from)) {
    if (e.category == "alertList") list = e;
  }
  std::string expected;
  for (const std::string& name : world_.unreadable)
    expected += (expected.empty() ? "" : ", ") + name;
  expected = "the error list with " + expected;
  if (!list) return fail(result, "error list", expected, "no list shown");
  host_->container().answerAlert(ContainerApplet::AlertAnswer::kCancel);
  pugi::xml_document doc;
  if (!parseXml(list->data, doc))
    return fail(result, "error list", expected, "a list that is not XML");
  std::set<std::string> listed;
  for (pugi::xml_node item : doc.child("AlertWithList").child("messages").children("message")) {
    pugi::xml_document error;
    if (!parseXml(textAt(item, "context"), error)) continue;
    const std::string path = error.child("error").attribute("path").as_string();
    listed.insert(path.substr(path.find_last_of("/\\") + 1));
  }
  std::string shown;
  for (const std::string& name : listed) shown += (shown.empty() ? "" : ", ") + name;
  line("  error list: " + shown);
  for (const std::string& name : world_.unreadable) {
    if (listed.count(name) == 0) return fail(result, "error list", expected, "listed: " + shown);
  }
  const std::set<std::string> held = heldNames();
  for (const std::string& name : listed) {
    if (world_.unreadable.count(name) == 0 && held.count(name) == 0) {
      return fail(result, "error list", expected, "listed: " + shown);
    }
  }
  return true;
}

ModelRunResult Run::play(const std::vector<Step>& steps) {
  ModelRunResult result;
  // Sync turned on with the panel's button opens the new sync folder with the desktop's opener:
  // unless told otherwise, the run's opener opens nothing.
  setenv("FILESPANEL_OPENER", "true", 0);
  std::error_code ec;
  fs::create_directories(options_.workFolder, ec);
  std::string pattern = (options_.workFolder / "run-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    fail(result, "setup", "a state folder", "mkdtemp failed");
    return result;
  }
  state_ = pattern;
  std::string error;
  if (!startHost(error)) {
    fail(result, "setup", "the host started and the user signed in", error);
    return result;
  }
  quiet();
  world_.files = filesUnder(syncFolder_);
  if (!check(Step{}, result)) return result;
  for (const Step& step : steps) {
    ++result.stepsRun;
    line("step " + std::to_string(result.stepsRun) + ": " + describe(step));
    apply(step);
    quiet();
    const EngineReport report = newestReport();
    line("  panel: " + describe(panelView(host_->events())) + " | engine " +
         toDisplayUtf8(report.major + u"/" + report.minor));
    if (!check(step, result)) {
      line("  FAILED " + result.check + ": expected " + result.expected +
           "\n    shown: " + result.shown);
      return result;
    }
    releaseTransfer();
  }
  return result;
}

}  // namespace

std::vector<Step> generateSteps(uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  int total = 0;
  for (const StepInfo& info : kSteps) total += info.weight;
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    int pick = static_cast<int>(random() % static_cast<uint64_t>(total));
    Step step;
    for (const StepInfo& info : kSteps) {
      if (pick < info.weight) {
        step.kind = info.kind;
        break;
      }
      pick -= info.weight;
    }
    step.file = static_cast<int>(random() % kFileNames);
    step.tag = static_cast<uint32_t>(random() % 1000000);
    steps.push_back(step);
  }
  return steps;
}

std::string describe(const Step& step) {
  std::string text = infoOf(step.kind).name;
  if (step.kind <= StepKind::kRenameCloud || step.kind == StepKind::kHeldTransfer) {
    text += " (" + fileName(step.file) + ", version " + std::to_string(step.tag) + ")";
  }
  return text;
}

std::string encode(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& step : steps) {
    if (!text.empty()) text += ",";
    text += std::string(infoOf(step.kind).code) + ":" + std::to_string(step.file) + ":" +
            std::to_string(step.tag);
  }
  return text;
}

std::optional<std::vector<Step>> decode(const std::string& text) {
  std::vector<Step> steps;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    const size_t first = item.find(':');
    const size_t second = first == std::string::npos ? first : item.find(':', first + 1);
    const std::string code = item.substr(0, first);
    const StepInfo* info = nullptr;
    for (const StepInfo& candidate : kSteps) {
      if (code == candidate.code) info = &candidate;
    }
    if (info == nullptr) return std::nullopt;
    Step step;
    step.kind = info->kind;
    if (first != std::string::npos) {
      step.file = std::atoi(item.substr(first + 1, second - first - 1).c_str()) % kFileNames;
      if (step.file < 0) step.file = 0;
      if (second != std::string::npos) {
        step.tag =
            static_cast<uint32_t>(std::strtoul(item.substr(second + 1).c_str(), nullptr, 10));
      }
    }
    steps.push_back(step);
  }
  return steps;
}

ModelRunResult runSteps(const std::vector<Step>& steps, const ModelRunOptions& options,
                        std::ostream* out) {
  Run run(options, out);
  return run.play(steps);
}

std::vector<Step> shrinkSteps(const std::vector<Step>& steps, const ModelRunResult& failure,
                              const ModelRunOptions& options, std::ostream& out) {
  std::vector<Step> shortest(steps.begin(),
                             steps.begin() + std::min<size_t>(steps.size(), failure.stepsRun));
  int runs = 0;
  // Removes ever smaller chunks while the rest still fails the same check; what fails is cut at
  // its failing step each time.
  for (size_t chunk = std::max<size_t>(1, shortest.size() / 2);
       chunk >= 1 && runs < options.maxShrinkRuns; chunk /= 2) {
    bool removed = true;
    while (removed && runs < options.maxShrinkRuns) {
      removed = false;
      for (size_t at = 0; at < shortest.size() && runs < options.maxShrinkRuns; at += chunk) {
        std::vector<Step> candidate = shortest;
        candidate.erase(candidate.begin() + at,
                        candidate.begin() + std::min(shortest.size(), at + chunk));
        ++runs;
        const ModelRunResult result = runSteps(candidate, options, nullptr);
        // The same check with the same expectation: shrinking must not wander to another fault.
        if (!result.passed && result.check == failure.check &&
            result.expected == failure.expected) {
          candidate.resize(std::min<size_t>(candidate.size(), result.stepsRun));
          shortest = candidate;
          out << "  shrunk to " << shortest.size() << " steps" << std::endl;
          removed = true;
          break;
        }
      }
    }
    if (chunk == 1) break;
  }
  return shortest;
}

int soak(uint64_t seed, int steps, bool shrink, const ModelRunOptions& options, std::ostream& out) {
  SteadyClock::duration playing{};
  int played = 0, longest = 0, faults = 0;
  uint64_t runSeed = seed;
  while (played < steps) {
    const std::vector<Step> sequence = generateSteps(runSeed, steps - played);
    out << "== run with seed " << runSeed << ", " << sequence.size() << " steps" << std::endl;
    const auto started = SteadyClock::now();
    const ModelRunResult result = runSteps(sequence, options, &out);
    playing += SteadyClock::now() - started;
    played += std::max(1, result.stepsRun);
    if (result.passed) {
      longest = std::max(longest, result.stepsRun);
      break;
    }
    ++faults;
    longest = std::max(longest, result.stepsRun - 1);
    out << "FAULT with seed " << runSeed << " at step " << result.stepsRun << " (" << result.check
        << "): expected " << result.expected << "; shown: " << result.shown << std::endl;
    if (shrink) {
      const std::vector<Step> shortest = shrinkSteps(sequence, result, options, out);
      out << "shortest failing sequence for seed " << runSeed << " (" << shortest.size()
          << " steps):" << std::endl;
      for (size_t i = 0; i < shortest.size(); ++i) {
        out << "  " << i + 1 << ". " << describe(shortest[i]) << std::endl;
      }
      out << "replay it: filespanel-soak --sequence " << encode(shortest) << std::endl;
    }
    ++runSeed;
  }
  // The shrinking's replays are not counted: steps per minute is the pace of the run itself.
  const double minutes = std::chrono::duration<double>(playing).count() / 60.0;
  out << "soak: " << played << " steps in " << minutes << " min ("
      << (minutes > 0 ? static_cast<int>(played / minutes) : 0) << " steps/minute), " << faults
      << " faults, longest run without a fault " << longest << " steps" << std::endl;
  return faults == 0 ? 0 : 1;
}

}  // namespace filespanel::livehost
