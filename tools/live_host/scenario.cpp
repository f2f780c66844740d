/*
 * Plays one user's session against a running host and waits after each action for the panel, the
 * event log or the files on disk to show the expected result. The steps share the public cloud's
 * folders, which signing in fills and moving the folders replaces, so they depend on their order.
 * Most waits poll until a timeout; the first one that fails prints what was expected and what was
 * shown, and its false result ends the session. Steps that look for an event first note the log's
 * last sequence number, so that older events do not count.
 */
#include "scenario.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "cloud_session.h"
#include "engine_peer.h"
#include "log_format.h"
#include "panel_view.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using standin::toDisplayUtf8;

constexpr const char16_t* kSynced = u"FA_STATE_SYNCED";
constexpr const char16_t* kPaused = u"FA_STATE_SYNC_PAUSED";
// Several causes share this view state: no network, files that cannot be synced, storage that is
// full, and an engine that has stopped. The steps therefore compare the status text or the alert
// as well.
constexpr const char16_t* kSyncError = u"FA_STATE_SYNC_ERROR";

// A file that cannot be opened reads as empty, the same as an empty file. The callers compare
// against texts that are not empty, so a missing file does not pass for a match.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// A file big enough that the quota text changes when it reaches the cloud.
std::string fileContents(const std::string& tag) {
  std::string text;
  while (text.size() < (size_t{3} << 20))
    text += tag + " line " + std::to_string(text.size()) + "\n";
  return text;
}

void writeFile(const fs::path& path, const std::string& text) {
  // Written under another name and renamed, so the engine never sees half a file.
  const fs::path partial = path.parent_path() / ("." + path.filename().string() + ".partial");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the rename.
  std::ofstream(partial, std::ios::binary) << text;
  fs::rename(partial, path);
}

// Holds the state of one session and is meant to be played once. The host and the output stream
// are references and must outlive it; the options are copied. Each check returns false after it
// has printed its failure, so callers just pass the false on.
class Scenario {
 public:
  Scenario(LiveHost& host, const ScenarioOptions& options, std::ostream& out)
      : host_(host), options_(options), out_(out) {}

  int play();

 private:
  // One step: its title, what was done, and whether the panel then showed what was expected.
  void step(const std::string& title) { out_ << "step " << ++step_ << ": " << title << std::endl; }
  // Waits until `shows` holds for the panel; false (with the message) when it did not in time.
  bool expect(const std::string& expected, const std::function<bool(const PanelView&)>& shows) {
    // A steady clock keeps the timeout right when the system time is changed.
    const auto deadline = Clock::now() + options_.stepTimeout;
    PanelView view = panelView(host_.events());
    while (!shows(view) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      // Each round builds the view anew from the whole log, so the condition sees one consistent
      // moment.
      view = panelView(host_.events());
    }
    // Tells a view that fits from a deadline that passed. A view that came to fit during the last
    // pause still counts.
    if (!shows(view)) return fail(expected, describe(view));
    out_ << "  panel: " << describe(view) << std::endl;
    return shownTextsReadWhole();
  }
  // Waits until `holds` is true; false (with the message) when it did not in time.
  bool expectThat(const std::string& expected, const std::function<bool()>& holds,
                  const std::function<std::string()>& shown) {
    const auto deadline = Clock::now() + options_.stepTimeout;
    // The condition is called again after the loop, so it must have no side effects and must stay
    // true once it has become true.
    while (!holds() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!holds()) return fail(expected, shown());
    out_ << "  seen: " << expected << std::endl;
    // The texts are checked after each successful wait, so a wrong one is reported close to the
    // step that showed it.
    return shownTextsReadWhole();
  }
  // Every text shown to a person so far read whole: no marker, bare "#" or "1 minutes".
  bool shownTextsReadWhole() {
    const std::vector<std::string> wrong = host_.wrongTexts();
    if (wrong.empty()) return true;
    // Only the first wrong text is printed, as one is enough to fail the step.
    return fail("every text shown to a person filled and reading whole", wrong.front());
  }
  bool expectFile(const fs::path& path, const std::string& text) {
    // The file is compared whole in each round, so a copy that is still growing, or holds other
    // bytes, keeps the wait going.
    return expectThat(
        path.string() + " holds the " + std::to_string(text.size()) + " bytes written",
        [&] { return fileText(path) == text; },
        [&] {
          std::error_code ec;
          return fs::exists(path, ec) ? path.string() + " with other contents"
                                      : path.string() + " missing";
        });
  }
  // The newest event after `since` of that category and name, if any.
  std::optional<HostEvent> after(uint64_t since, const std::string& category,
                                 const std::u16string& name) {
    std::optional<HostEvent> found;
    for (HostEvent& e : host_.events().since(since)) {
      // Later matches replace earlier ones, which leaves the newest.
      if (e.category == category && e.name == name) found = std::move(e);
    }
    return found;
  }
  bool expectEvent(uint64_t since, const std::string& category, const std::u16string& name,
                   const std::string& what) {
    // The caller must take its mark before the action that causes the event. A mark taken
    // afterwards could miss an event that came at once.
    return expectThat(
        what, [&] { return after(since, category, name).has_value(); },
        [&] {
          return "no " + category + " event " + toDisplayUtf8(name) + " since #" +
                 std::to_string(since);
        });
  }
  // A file written into the sync folder that the engine's next pass does not bring to the cloud.
  bool keptOutOfTheCloud(const std::string& name, const std::string& text,
                         const std::string& when) {
    writeFile(public_.syncFolder / name, text);
    // Asks for a pass right away, so that a missing file means it was refused and not that nobody
    // looked yet. The check below is made once, without waiting, so it relies on the pass being
    // done when this returns.
    host_.engine().syncNow();
    std::error_code ec;
    if (fs::exists(public_.cloudFolder / name, ec)) {
      return fail("a file dropped " + when + " kept out of the cloud",
                  "it reached " + public_.cloudFolder.string());
    }
    out_ << "  seen: a file dropped " << when << " stays out of the cloud" << std::endl;
    return true;
  }
  // The newest such event after `since` holds `text`.
  bool expectEventHolding(uint64_t since, const std::string& category, const std::u16string& name,
                          const std::u16string& text, const std::string& what) {
    // Only the newest matching event is looked at. If an older one held the text and a newer one
    // does not, the wait goes on.
    return expectThat(
        what + " \"" + toDisplayUtf8(text) + "\"",
        [&] {
          auto e = after(since, category, name);
          return e && e->data.find(text) != std::u16string::npos;
        },
        [&] {
          auto e = after(since, category, name);
          return e ? toDisplayUtf8(e->data) : "no " + category + " event " + toDisplayUtf8(name);
        });
  }
  // The engine reported the public cloud idle and complete after `since`: it took in what
  // changed.
  bool engineCompletedSince(uint64_t since) {
    for (const HostEvent& e : host_.events().since(since)) {
      // Looks for the status messages delivered to the plug-in and matches their XML as plain
      // text, so the element must be written exactly like this. Reports about the private clouds
      // do not count.
      if (e.category == "delivery" && e.name == u"sync.out.notify.job.status" &&
          e.data.find(kPublicCloudId) != std::u16string::npos &&
          e.data.find(u"<minorstate>complete</minorstate>") != std::u16string::npos) {
        return true;
      }
    }
    return false;
  }
  bool fail(const std::string& expected, const std::string& shown) {
    out_ << "SCENARIO FAILED at step " << step_ << "\n  expected: " << expected
         << "\n  shown:    " << shown << std::endl;
    return false;
  }
  static bool synced(const PanelView& v) {
    // Leaves the status text out, so steps that care about it compare it themselves.
    return v.viewState == kSynced && !v.statusBarShown && v.icon == u"normal";
  }

  bool signIn();
  // A file written at `from` reaches `to`, the engine finishes and the panel's quota moves.
  bool fileArrives(const fs::path& from, const fs::path& to, const std::string& tag);
  bool fileAddedLocally();
  bool fileAddedRemotely();
  bool progressWithTimeLeft();
  bool pauseAndResume();
  bool offlineSpell();
  bool severalItemErrors(standin::EnginePeer& mirror);
  bool quotaNearlyFull();
  bool overQuota();
  bool engineStopped();
  int64_t cloudBytes() const;
  bool folderMoved();
  bool signOut();

  LiveHost& host_;
  const ScenarioOptions options_;
  std::ostream& out_;
  int step_ = 0;
  // Together with the public cloud these make the three clouds that the sign-in step expects to be
  // announced.
  std::vector<PrivateCloud> privateClouds_ = privateCloudsNamed({u"Research", u"Studio"});
  // Empty until the sign-in has filled it, so no step that touches files may run before that.
  CloudFolders public_;
  // The quota text noted just before a step changes the storage, so that the step can tell a new
  // view from the old one.
  std::u16string quotaBefore_;
};

bool Scenario::signIn() {
  step(
      "the panel UI starts, the container shows the panel and signs ada in with two private "
      "clouds; the UI answers the choose-cloud dialog with the public cloud");
  // The UI has to run before the sign-in, because it is what answers the choose-cloud dialog.
  host_.ui().start(false);
  host_.setPanelShown(true);
  std::string error;
  if (!signInWithClouds(host_, u"ada", privateClouds_, options_.stepTimeout, error)) {
    return fail("the choose-cloud dialog answered and the public cloud's job asked for", error);
  }
  const std::vector<CloudFolders> clouds = cloudFolders(host_, privateClouds_);
  out_ << describeFolders(clouds);
  // Relies on the public cloud coming first in the list.
  public_ = clouds.front();
  // The other panels and products learn the active cloud and how many clouds there are.
  if (!expectThat(
          "the public cloud announced as the active one of three clouds",
          [&] {
            auto b = after(0, "broadcast", u"any.hubc.app.UpdateActiveCloud");
            return b && b->data.find(u"activeCloud=\"" + std::u16string(kPublicCloudId) +
                                     u"\" trueCloudCount=\"3\"") != std::u16string::npos;
          },
          [&] {
            auto b = after(0, "broadcast", u"any.hubc.app.UpdateActiveCloud");
            return b ? toDisplayUtf8(b->data) : std::string("no announcement");
          })) {
    return false;
  }
  return expect(
      "the public cloud synced: view FA_STATE_SYNCED, status \"Up to date\", a quota "
      "text, no status bar, icon normal",
      [](const PanelView& v) {
        return synced(v) && v.statusText == u"Up to date" && !v.quotaText.empty();
      });
}

bool Scenario::fileArrives(const fs::path& from, const fs::path& to, const std::string& tag) {
  // The quota text and the mark are both taken before the file is written; afterwards the engine
  // might already have moved on.
  quotaBefore_ = panelView(host_.events()).quotaText;
  const uint64_t mark = host_.events().lastSequence();
  const std::string text = fileContents(tag);
  writeFile(from, text);
  if (!expectFile(to, text)) return false;
  if (!expectThat(
          "the engine reports the cloud complete again", [&] { return engineCompletedSince(mark); },
          [] { return std::string("no complete status since the file was written"); })) {
    return false;
  }
  // The panel was synced before the file was written, so that alone would prove nothing. A quota
  // text that differs shows that the view is a newer one.
  return expect(
      "view FA_STATE_SYNCED with a quota text other than \"" + toDisplayUtf8(quotaBefore_) + "\"",
      [&](const PanelView& v) { return synced(v) && v.quotaText != quotaBefore_; });
}

bool Scenario::fileAddedLocally() {
  step("a file is dropped into the public cloud's sync folder");
  return fileArrives(public_.syncFolder / "from-this-machine.txt",
                     public_.cloudFolder / "from-this-machine.txt", "local");
}

bool Scenario::fileAddedRemotely() {
  step("a file arrives in the public cloud from elsewhere");
  // The folder move looks for this file again and rebuilds its text from the tag, so the name and
  // the tag must match those used there.
  return fileArrives(public_.cloudFolder / "from-the-cloud.txt",
                     public_.syncFolder / "from-the-cloud.txt", "remote");
}

bool Scenario::progressWithTimeLeft() {
  step("the engine transfers one file with a minute and a quarter left, then completes");
  const std::u16string cloud = u"<cloudid>" + std::u16string(kPublicCloudId) + u"</cloudid>";
  const uint64_t mark = host_.events().lastSequence();
  // The host sends these engine messages itself and no file is being transferred, so the numbers
  // can be chosen and the panel's wording checked exactly.
  host_.engineSend(u"sync.out.notify.job.status",
                   u"<message>" + cloud +
                       u"<majorstate>syncing</majorstate><minorstate>transferring</minorstate>"
                       u"</message>");
  if (!expect("view FA_STATE_SYNCING, status \"Syncing\", icon sync", [](const PanelView& v) {
        return v.viewState == u"FA_STATE_SYNCING" && v.statusText == u"Syncing" &&
               v.icon == u"sync";
      })) {
    return false;
  }
  host_.engineSend(u"sync.out.notify.job.progress",
                   u"<message>" + cloud +
                       u"<items>0</items><total>1</total><timeleft>75</timeleft>"
                       u"</message>");
  // 75 seconds are a minute and a quarter, shown as "about 1 minute", with the unit in the
  // singular. Zero items done out of a total of one give "0 of 1 file".
  const std::u16string expected = u"Syncing 0 of 1 file, about 1 minute left";
  if (!expectEventHolding(mark, "statusBar", u"ShowStatusBar", expected,
                          "the status bar's progress")) {
    return false;
  }
  // Ends the announced transfer, since the final check expects the panel to return to the synced
  // view.
  host_.engineSend(u"sync.out.notify.job.status",
                   u"<message>" + cloud +
                       u"<majorstate>idle</majorstate><minorstate>complete</minorstate></message>");
  return expect("view FA_STATE_SYNCED, status \"Up to date\", no status bar, icon normal",
                [](const PanelView& v) { return synced(v) && v.statusText == u"Up to date"; });
}

bool Scenario::pauseAndResume() {
  step("the user pauses sync from the container's menu");
  // Pausing goes through the menu and resuming through the status bar, so both ways into the
  // plug-in are used.
  host_.container().notify(u"ContainerMenuItemClicked",
                           u"<data><context>ContextMenuPauseSync</context></data>");
  if (!expect("view FA_STATE_SYNC_PAUSED, status \"Paused\", the paused status bar, icon "
              "syncpaused",
              [](const PanelView& v) {
                return v.viewState == kPaused && v.statusText == u"Paused" && v.statusBarShown &&
                       v.icon == u"syncpaused";
              })) {
    return false;
  }
  step("the user resumes sync with the status bar's button");
  // The button belongs to the paused status bar, so the wait above must have seen that bar first.
  if (!host_.container().clickStatusBar()) return fail("a status bar button to click", "none");
  return expect("view FA_STATE_SYNCED, status \"Up to date\", no status bar, icon normal",
                [](const PanelView& v) { return synced(v) && v.statusText == u"Up to date"; });
}

bool Scenario::offlineSpell() {
  step("the network goes down");
  host_.setOnline(false);
  if (!expect("view FA_STATE_SYNC_ERROR, status \"Sync error\", the no-network alert, icon "
              "offline",
              [](const PanelView& v) {
                // The alert's text begins with its visibility state and may go on with a title, so
                // only the beginning is compared.
                return v.viewState == kSyncError && v.statusText == u"Sync error" &&
                       v.alert.rfind(u"no_network", 0) == 0 && v.icon == u"offline";
              })) {
    return false;
  }
  step("the network comes back, and the container's scrim reports it with its retry");
  // Marked before the network returns: the engine may report the cloud complete at once.
  const uint64_t mark = host_.events().lastSequence();
  host_.setOnline(true);
  if (!expectThat(
          "the engine reports the cloud complete again", [&] { return engineCompletedSince(mark); },
          [] { return std::string("no complete status since the network came back"); })) {
    return false;
  }
  return expect(
      "no alert; view FA_STATE_SYNCED, status \"Up to date\", no status bar, icon "
      "normal",
      [](const PanelView& v) {
        // The alert is checked as well, because the view could be synced again while the
        // no-network alert was still on screen.
        return synced(v) && v.statusText == u"Up to date" && v.alert.empty();
      });
}

bool Scenario::severalItemErrors(standin::EnginePeer& mirror) {
  step("two files dropped into the sync folder cannot be synced; the user opens the error list");
  // The failures are set before the files exist, or a quick pass could bring a file to the cloud
  // first.
  for (const char16_t* name : {u"locked-a.txt", u"locked-b.txt"}) {
    mirror.failItem(kPublicCloudId, name, u"local_err", u"file_locked");
  }
  // One byte is enough here, as this step does not look at the quota text.
  writeFile(public_.syncFolder / "locked-a.txt", "a");
  writeFile(public_.syncFolder / "locked-b.txt", "b");
  if (!expect("view FA_STATE_SYNC_ERROR, status \"Sync error\", the tray's \"2 files could not "
              "sync\"",
              [](const PanelView& v) {
                // The tray must count both files. A notification that names just one does not
                // match, and the wait goes on for the next.
                return v.viewState == kSyncError && v.statusText == u"Sync error" &&
                       v.tray == u"2 files could not sync";
              })) {
    return false;
  }
  if (!host_.tray().clickNewest()) return fail("a tray notification to click", "none");
  if (!expect("the error list with its heading", [](const PanelView& v) {
        // "(no title)" is what the view puts in when a list alert has neither title nor heading,
        // so this demands a real one.
        return v.alertListAction == u"GetHelpClicked" && v.alertList != u"(no title)";
      })) {
    return false;
  }
  // The answer is also what takes the list off the view, which the last check of this step relies
  // on.
  if (!host_.container().answerAlert(ContainerApplet::AlertAnswer::kOk)) {
    return fail("the error list to close", "none");
  }
  step("the files can be synced again");
  // Marked before the failures are cleared, as the engine may finish soon after.
  const uint64_t mark = host_.events().lastSequence();
  mirror.clearItemFailures(kPublicCloudId);
  if (!expectFile(public_.cloudFolder / "locked-b.txt", "b")) return false;
  if (!expectThat(
          "the engine reports the cloud complete again", [&] { return engineCompletedSince(mark); },
          [] { return std::string("no complete status since the failures were cleared"); })) {
    return false;
  }
  return expect("no list alert; view FA_STATE_SYNCED, status \"Up to date\"",
                [](const PanelView& v) {
                  return synced(v) && v.statusText == u"Up to date" && v.alertList.empty();
                });
}

// Adds up the regular files found on disk, in subfolders too, so that the limits set in the quota
// steps follow what the cloud really holds. A folder that cannot be opened counts as 0.
int64_t Scenario::cloudBytes() const {
  int64_t used = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(public_.cloudFolder, ec)) {
    if (entry.is_regular_file(ec)) used += static_cast<int64_t>(entry.file_size(ec));
  }
  return used;
}

bool Scenario::quotaNearlyFull() {
  step("the cloud's storage is nearly full (the engine's limit drops to just above what it holds)");
  const int64_t used = cloudBytes();
  quotaBefore_ = panelView(host_.events()).quotaText;
  // Multiplied before dividing, because whole numbers would otherwise lose the fraction. With
  // 9700000 bytes held the limit becomes 10000000, which leaves the storage 97 percent full.
  host_.engine().setQuotaBytes(used * 100 / 97);
  if (!expect("view FA_STATE_SYNCED with a new quota text and the tray's \"almost full\" "
              "notification",
              [&](const PanelView& v) {
                return v.viewState == kSynced && v.quotaText != quotaBefore_ &&
                       v.tray.find(u"almost full") != std::u16string::npos;
              })) {
    return false;
  }
  step("the storage grows again");
  // Taken again, so that the next check compares with the text of the nearly full storage and not
  // with the one before it.
  quotaBefore_ = panelView(host_.events()).quotaText;
  // 10 GiB does not fit into 32 bits, hence the 64-bit type before the shift.
  host_.engine().setQuotaBytes(int64_t{10} << 30);
  return expect("view FA_STATE_SYNCED with the quota text of before",
                [&](const PanelView& v) { return synced(v) && v.quotaText != quotaBefore_; });
}

bool Scenario::overQuota() {
  step("the cloud's limit drops below what it holds; a file dropped in then waits");
  // Half of what is held is below the use whatever its size: with 8 MiB stored the limit is 4 MiB.
  host_.engine().setQuotaBytes(cloudBytes() / 2);
  if (!expect("view FA_STATE_SYNC_ERROR, status \"Out of storage\"", [](const PanelView& v) {
        return v.viewState == kSyncError && v.statusText == u"Out of storage";
      })) {
    return false;
  }
  const std::string text = fileContents("over");
  // Dropped only after the panel has shown the full storage, so the limit is known to be in force
  // by then.
  if (!keptOutOfTheCloud("over-quota.txt", text, "over the limit")) return false;
  step("the storage grows again");
  host_.engine().setQuotaBytes(int64_t{10} << 30);
  // The file is not written again. The one dropped over the limit has to arrive by itself once
  // there is room.
  if (!expectFile(public_.cloudFolder / "over-quota.txt", text)) return false;
  return expect("view FA_STATE_SYNCED, status \"Up to date\"",
                [](const PanelView& v) { return synced(v) && v.statusText == u"Up to date"; });
}

bool Scenario::engineStopped() {
  step("the sync engine's process ends");
  host_.setEngineRunning(false);
  if (!expect("view FA_STATE_SYNC_ERROR, status \"Files are not being synced\", no status bar",
              [](const PanelView& v) {
                // The missing status bar is part of the check: no paused or syncing message may
                // remain when nothing runs.
                return v.viewState == kSyncError && v.statusText == u"Files are not being synced" &&
                       !v.statusBarShown;
              })) {
    return false;
  }
  step("the sync engine starts again");
  host_.setEngineRunning(true);
  return expect("view FA_STATE_SYNCED, status \"Up to date\"",
                [](const PanelView& v) { return synced(v) && v.statusText == u"Up to date"; });
}

// Follows the move as a chain in which each part waits for the one before: preference page,
// file-open dialog, confirmation, new location. The mark is taken again before the dialog and the
// confirmation are answered, so an event from an earlier part cannot satisfy a later wait.
bool Scenario::folderMoved() {
  step(
      "the user moves the sync folders: the file-open dialog answered with a new folder, the "
      "confirmation answered OK");
  // Absolute, because it is compared further down with the folder that the engine's job reports.
  const fs::path target = fs::absolute(options_.workFolder / "moved-here");
  fs::create_directories(target);
  uint64_t mark = host_.events().lastSequence();
  // The container's preferences window opens on the panel's page; the user clicks its button
  // for the folder location.
  host_.container().notify(u"CreatePrefsView", u"");
  // The user clicks once the page is there, with its texts.
  if (!expectEvent(mark, "ui", u"CreatePrefView", "the preference page")) return false;
  host_.ui().send(u"HandlePrefMessagesFromUI",
                  u"<data><userAction>ChangeFolderLocation</userAction><value>change</value>"
                  u"<cloudID>" +
                      std::u16string(kPublicCloudId) + u"</cloudID></data>");
  if (!expectEvent(mark, "fileOpenDialog", u"ShowFileOpenDialogWithData",
                   "the container's file-open dialog")) {
    return false;
  }
  mark = host_.events().lastSequence();
  // The dialog takes one answer, and false means that none was open.
  if (!host_.nativeContainer().choose(standin::fromUtf8(target.string()))) {
    return fail("an open file-open dialog to answer", "none");
  }
  if (!expect("the move confirmation", [](const PanelView& v) {
        return v.alertListAction == u"MoveSyncFolderClicked" && v.alertList != u"(no title)";
      })) {
    return false;
  }
  // It says where the folders are now: the folder that holds the public cloud's sync folder.
  const std::u16string from = u"Your files will be moved from " +
                              standin::fromUtf8(public_.syncFolder.parent_path().string()) +
                              u" to the new location.";
  if (!expectEventHolding(mark, "alertList", u"ShowAlertWithList", from,
                          "the confirmation's text")) {
    return false;
  }
  // This mark also serves the last check, which looks for the alert shown during the move.
  mark = host_.events().lastSequence();
  if (!host_.container().answerAlert(ContainerApplet::AlertAnswer::kOk)) {
    return fail("the confirmation alert to answer", "none");
  }
  // The folders are read only after this message; read earlier, they could still be the old ones.
  if (!expectEvent(mark, "ui", u"ChangeFolderLocationInPrefUI",
                   "the preference page told of the new location")) {
    return false;
  }
  const std::vector<CloudFolders> clouds = cloudFolders(host_, privateClouds_);
  out_ << describeFolders(clouds);
  // The sign-out step writes into this folder, so it must be the new one from here on.
  public_ = clouds.front();
  if (public_.syncFolder.parent_path() != target) {
    return fail("the public cloud's job on a folder in " + target.string(),
                public_.syncFolder.string());
  }
  // The file came from an earlier step and was not written again, so finding it whole shows that
  // the move took the contents along.
  if (!expectFile(public_.syncFolder / "from-the-cloud.txt", fileContents("remote"))) return false;
  return expect(
      "no alert (the moving alert was shown and hidden); view FA_STATE_SYNCED, no "
      "status bar, icon normal",
      [&](const PanelView& v) {
        // The moving alert is gone from the view by now, so the view can only confirm that none is
        // left. That it was shown at all is read from the log.
        return synced(v) && v.alert.empty() && v.alertList.empty() &&
               after(mark, "alert", u"ShowAlert").has_value();
      });
}

bool Scenario::signOut() {
  step("the container signs ada out");
  const uint64_t mark = host_.events().lastSequence();
  host_.signOut();
  if (!expectEvent(mark, "engine", u"sync.in.request.observer.destroy",
                   "the panel's observer at the engine destroyed")) {
    return false;
  }
  // Lets the work of the sign-out settle, so that the question below meets a plug-in that has
  // finished signing out.
  host_.waitIdle(options_.stepTimeout);
  const uint64_t asked = host_.events().lastSequence();
  host_.productSend(u"HomePanel_BL", u"hubc.app.GetActiveCloudRequest",
                    u"<request><requestid>after-sign-out</requestid></request>");
  if (!expectThat(
          "another product told that nobody is signed in (Err_SignInPending)",
          [&] {
            // Only answers after the question count, as products may have been told about the
            // active cloud while ada was signed in.
            auto answer = after(asked, "product", u"any.app.GetActiveCloudResponse");
            return answer && answer->data.find(u"Err_SignInPending") != std::u16string::npos;
          },
          [&] {
            auto answer = after(asked, "product", u"any.app.GetActiveCloudResponse");
            return answer ? toDisplayUtf8(answer->data) : std::string("no answer");
          })) {
    return false;
  }
  // Waited for before the last file is dropped, so the panel has finished with the session when
  // the folder is tested.
  if (!expect("no status bar", [](const PanelView& v) { return !v.statusBarShown; })) {
    return false;
  }
  // Nobody is signed in, so the engine no longer syncs the folder.
  return keptOutOfTheCloud("after-sign-out.txt", fileContents("after"), "after the sign-out");
}

int Scenario::play() {
  // Failing chosen items and refusing files over a limit are switches of the mirror stand-in;
  // Syncthing has neither, so over Syncthing those two steps are left out.
  auto* mirror = dynamic_cast<standin::EnginePeer*>(&host_.engine());
  if (mirror == nullptr) {
    out_ << "over this engine the session leaves out the item errors and the cloud over its limit"
         << std::endl;
  }
  // The chain stops at the first step that fails, and its order matters. The sign-in finds the
  // folders, the remote file must exist before the folders move, and the sign-out ends the
  // session. A step left out for the engine counts as passed. The last call catches texts shown
  // after the final wait.
  const bool passed = signIn() && fileAddedLocally() && fileAddedRemotely() &&
                      progressWithTimeLeft() && pauseAndResume() && offlineSpell() &&
                      (mirror == nullptr || severalItemErrors(*mirror)) && quotaNearlyFull() &&
                      (mirror == nullptr || overQuota()) && engineStopped() && folderMoved() &&
                      signOut() && shownTextsReadWhole();
  if (!passed) return 1;
  // Counts the titles printed, not the methods run: pausing and resuming, for example, are two
  // steps.
  out_ << "scenario passed: " << step_ << " steps" << std::endl;
  return 0;
}

}  // namespace

int playScenario(LiveHost& host, const ScenarioOptions& options, std::ostream& out) {
  // A new object for each call, so the step count and the folders start afresh. The result is 0 or
  // 1 and serves as the exit code.
  return Scenario(host, options, out).play();
}

}  // namespace filespanel::livehost
