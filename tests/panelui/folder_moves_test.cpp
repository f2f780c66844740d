// The sync folder moves through the exported functions, on real folders in a temp home with the
// real local store, folder manager and job lifecycle: the folder the container's file-open
// dialog picked, the user's confirmation, the move of every cloud's folder with the jobs stopped
// and brought back, and what is refused, warned about or reported. The sync engine answers each
// job destroy at once, as it does; the other products are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "../controller/controller_fixture.h"
#include "../controller/recording_ports.h"
#include "file_holder.h"
#include "folder_trees.h"
#include "foundation/clock.h"
#include "private_mounts.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using testing::Outline;
using testing::parsePayload;
using testing::readTree;
using testing::sameTree;
using testing::sampleTree;
using testing::Tree;
using testing::u16;

constexpr const char16_t* kPublic = kPublicCloudIdentifier;
// The private cloud. Its folder carries the cloud's name in brackets, while the public cloud's
// folder does not.
constexpr const char16_t* kWork = u"p1";
constexpr const char16_t* kKey = u"$$$/FilesPanel/";

std::u16string key(const std::u16string& name) { return kKey + name; }

// A network drive wherever the test says one is.
class FakeNetworkDrives : public NetworkDrives {
 public:
  explicit FakeNetworkDrives(fs::path root) : root_(std::move(root)) {}
  bool isOnNetworkDrive(const std::u16string& path) override {
    // A plain prefix comparison: the root itself and whatever starts with its path count as being
    // on the drive.
    return path.rfind(u16(root_), 0) == 0;
  }

 private:
  fs::path root_;
};

class FolderMovesTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    root = fs::canonical(home.path());
    features().syncLinks.filesService.bind(std::shared_ptr<FilesServiceEvents>(ports, ports.get()));
    // The preference page was built: its texts, the folder moves' among them, are in the table.
    host.setResponder([](const testing::RecordedMessage& m) { return answerLocalizeData(m); });
    features().localization.initPrefsLocalization();
    host.setResponder(nullptr);
    // The sync engine answers a destroy as soon as it gets it.
    host.setOnSend([this](const testing::RecordedMessage& m) {
      if (engineAnswersAtOnce && m.targetId == u"DRFW" &&
          m.name == u"sync.in.request.job.destroy") {
        host.deliver(u"sync.out.response.job.destroy",
                     u"<message><requestid>" + valueOf(m.data, u"//requestid") +
                         u"</requestid><cloudid>" + valueOf(m.data, u"//cloudid") +
                         u"</cloudid><status>success</status></message>");
      }
      if (onSend) onSend(m);
    });
    // No wait of the move sleeps for real.
    Clock::setSleepHookForTesting([](Milliseconds) {});

    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"Work\",\"private\":true}]"
        u"</payload></plq-response>"));
    cloudModel().updateClouds(true, true);
    cloudModel().setActiveCloud(kPublic, u"Tessary");
    FileSyncDataManager& store = features().store;
    ASSERT_TRUE(store.isReady());
    store.setCurrentUser(u"me@example.com", u"me", u"type1");
    ASSERT_TRUE(store.addNewRecordInUsersTable());
    addCloud(kPublic, u"Tessary", publicFolder(), {{"a.txt", "public"}, {"docs/b.txt", "b"}});
    addCloud(kWork, u"Work", workFolder(), sampleTree("work"));
    features().preferenceStorage.loadPreferences();

    signInAndLaunch();
    lifecycle().setAuthorized(true);
    jobs().setJobState(kPublic, u"on");
    jobs().setJobState(kWork, u"paused");
    host.clear();
  }
  void TearDown() override {
    host.setOnSend(nullptr);
    Clock::setSleepHookForTesting(nullptr);
  }

  fs::path publicFolder() const { return root / "sync" / "Tessary Files"; }
  fs::path workFolder() const { return root / "sync" / "Tessary Files (Work)"; }
  void addCloud(const std::u16string& cloudId, const std::u16string& name, const fs::path& folder,
                const Tree& tree) {
    FileSyncDataManager& store = features().store;
    const std::u16string bucket = u"me_" + cloudId;
    ASSERT_TRUE(store.addNewRecordInUserBucketMappingTable(cloudId, name, bucket, u"on"));
    ASSERT_TRUE(store.addNewRecordInBucketTable(bucket, u16(folder)));
    testing::writeTree(folder, tree);
    trees[cloudId] = readTree(folder);
  }
  std::u16string storedPath(const std::u16string& cloudId) {
    std::u16string path;
    if (features().store.getSyncFolderPathForCloudId(cloudId, path) != StoreRead::kFound) {
      return u"<not found>";
    }
    return path;
  }
  std::u16string canSelfUpdate() { return host.deliver(u"canSelfUpdate", u"").text; }
  // The sync error dialogs sent to the UI, each as "errorType cloudId:reason,name,location".
  std::vector<std::u16string> errorDialogs() {
    std::vector<std::u16string> shown;
    for (const auto& m : host.sentNamed(u"ShowSyncErrorDialog")) {
      const auto field = [&](const char16_t* name) {
        return valueOf(m.data, u"/data/context/" + std::u16string(name));
      };
      shown.push_back(valueOf(m.data, u"/data/errorType") + u" " + field(u"cloudId") + u":" +
                      field(u"reason") + u"," + field(u"name") + u"," + field(u"location"));
    }
    return shown;
  }

  std::u16string pick(const std::u16string& cloudId, const std::u16string& location) {
    return host
        .deliver(u"ShowFileOpenDialog_Response",
                 u"<data><cloudID>" + cloudId + u"</cloudID><path>" + location + u"</path></data>")
        .text;
  }
  // The picked location, confirmed: the container answers with the confirmation's context.
  std::u16string pickAndConfirm(const std::u16string& cloudId, const fs::path& location) {
    host.clear();
    EXPECT_EQ(pick(cloudId, u16(location)), u"Success");
    const auto alerts = host.sentNamed(u"ShowAlertWithList");
    // Returning a readable text instead of sending anything makes the caller's comparison with
    // Success fail with the reason in its output.
    if (alerts.size() != 1u) return u"no confirmation";
    const std::u16string context = valueOf(alerts[0].data, u"//context");
    // Cleared again, so the recorded steps begin with the confirmation and not with the pick.
    host.clear();
    return host.deliver(u"MoveSyncFolderClicked", context).text;
  }
  // The names of what went to the container about the move (alerts and the two switches), in
  // order.
  std::vector<std::u16string> moveSteps() {
    std::vector<std::u16string> steps;
    for (const auto& m : host.sent()) {
      if (m.name == u"ShowAlert") {
        steps.push_back(u"ShowAlert " + valueOf(m.data, u"//visibilityState"));
      } else if (m.name.ends_with(u"SignOut") || m.name.ends_with(u"Quit")) {
        // The endings cover both the disabling and the enabling message of each switch.
        steps.push_back(m.name);
      } else if (m.targetId == u"DRFW" && m.name.starts_with(u"sync.in.request.job.")) {
        // The prefix \"sync.in.request.job.\" is 20 characters long, so a destroy request for p1
        // is noted as \"destroy p1\".
        steps.push_back(m.name.substr(20) + u" " + valueOf(m.data, u"//cloudid"));
      }
    }
    return steps;
  }
  // The modal list alert that proposes a move or warns about a network drive, by its texts' keys.
  static Outline listAlert(const std::u16string& title, const std::u16string& heading,
                           const std::u16string& ok, const std::u16string& onAction,
                           const std::u16string& context) {
    // The rows stand in the order in which the alert carries them, since the comparison is by
    // position. The empty messages row says that this list alert has no items.
    return {{u"type", u"modal"},
            {u"title", key(title)},
            {u"heading", key(heading)},
            {u"subHeading", u""},
            {u"picture", u""},
            {u"linkText", u""},
            {u"iconType", u"FilesError"},
            {u"onActionMessage", onAction},
            {u"sendViaMainThread", u"false"},
            {u"context", context},
            {u"okText", key(ok)},
            {u"cancelText", key(u"DirectoryChangeConfirmationCancel")},
            {u"tertiatyButtonText", u""},
            {u"messages", u""}};
  }
  static Outline frameOf(const std::u16string& alert) {
    Outline frame;
    for (const auto& row : parsePayload(alert).rows) {
      // The receiver's rows are left out, so the comparison covers just what the alert shows and
      // sends back.
      if (row.first.rfind(u"ActionReceiver", 0) != 0) frame.push_back(row);
    }
    return frame;
  }

  fs::path root;
  std::map<std::u16string, Tree> trees;
  std::function<void(const testing::RecordedMessage&)> onSend;
  // The engine's stand-in answers each destroy from inside its send; tests of a slower or stranger
  // engine switch it off and answer for it.
  bool engineAnswersAtOnce = true;
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

TEST_F(FolderMovesTest, AConfirmedMoveCarriesEveryFolderAndBringsTheJobsBackAsTheyWere) {
  // A process keeps a file of the folder open throughout.
  testing::FileHolder holder(workFolder() / "a.txt");
  ASSERT_TRUE(holder.running());
  const fs::path target = root / "new";

  host.clear();
  EXPECT_EQ(pick(kWork, u16(target) + u"/"), u"Success");
  EXPECT_TRUE(
      host.hasLogContaining(u"The filepath you selected is fine and not on a network drive"));
  const auto alerts = host.sentNamed(u"ShowAlertWithList");
  ASSERT_EQ(alerts.size(), 1u);
  const std::u16string context = valueOf(alerts[0].data, u"//context");
  const Outline confirmation =
      listAlert(u"DirectoryChangeConfirmationTitle", u"DirectoryChangeConfirmationText",
                u"DirectoryChangeConfirmationOK", u"MoveSyncFolderClicked", context);
  EXPECT_EQ(frameOf(alerts[0].data), confirmation);
  // The location travels normalised.
  EXPECT_EQ(parsePayload(context).rows, (Outline{{u"cloudID", kWork}, {u"path", u16(target)}}));
  EXPECT_EQ(canSelfUpdate(), u"0");
  // From the proposal on, the user cannot sign out or quit either.
  EXPECT_EQ(host.sentNamed(u"DisableSignOut").size(), 1u);
  EXPECT_EQ(host.sentNamed(u"DisableQuit").size(), 1u);

  host.clear();
  EXPECT_EQ(host.deliver(u"MoveSyncFolderClicked", context).text, u"Success");
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files (Work)"), trees[kWork]));
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files"), trees[kPublic]));
  EXPECT_FALSE(fs::exists(workFolder()));
  EXPECT_FALSE(fs::exists(publicFolder()));
  EXPECT_EQ(storedPath(kWork), u16(target / "Tessary Files (Work)"));
  EXPECT_EQ(storedPath(kPublic), u16(target / "Tessary Files"));
  EXPECT_EQ(preferences().cloudPreference(kWork).folderLocation,
            u16(target / "Tessary Files (Work)"));

  // Stopped, moved once the stops were confirmed, destroyed and created again as they were;
  // sign-out and quitting come back only then.
  const std::vector<std::u16string> steps = moveSteps();
  const std::vector<std::u16string> expected{
      u"ShowAlert modal", u"destroy 00000000-0000-0000-0000-000000000000",
      u"destroy p1",      u"destroy 00000000-0000-0000-0000-000000000000",
      u"destroy p1",      u"create 00000000-0000-0000-0000-000000000000",
      u"create p1",       u"ShowAlert hide_modal",
      u"EnableSignOut",   u"EnableQuit"};
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(jobs().syncOnAfterCreate(kPublic));
  EXPECT_FALSE(jobs().syncOnAfterCreate(kWork));
  const auto shown = host.sentNamed(u"ShowAlert");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(valueOf(shown[0].data, u"//alertText"), key(u"DirectoryChanging"));
  EXPECT_EQ(valueOf(shown[0].data, u"//isModal"), u"true");
  EXPECT_EQ(valueOf(shown[0].data, u"//onActionMessage"), u"dummyName");
  EXPECT_EQ(valueOf(shown[1].data, u"//alertText"), u"");
  EXPECT_EQ(valueOf(shown[1].data, u"//isModal"), u"false");
  EXPECT_EQ(valueOf(shown[1].data, u"//onActionMessage"), u"dummyName");

  const auto moved = host.sentNamed(u"ChangeFolderLocationInPrefUI");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(parsePayload(moved[0].data).rows, (Outline{{u"folderLocation", u16(target)}}));
  // The jobs stopped for the move are the panel's own business; the move is announced at its end.
  EXPECT_EQ(ports->callsOf(u"announceCloudList").size(), 1u);
  EXPECT_TRUE(errorDialogs().empty());
  // The move is over: the container may update again.
  EXPECT_EQ(canSelfUpdate(), u"1");
}

// The confirmation says where the folders are moved from: the folder holding the cloud's sync
// folder, or the profile folder when none is known, never the bare marker.
TEST_F(FolderMovesTest, TheConfirmationNamesTheFolderThatHoldsTheSyncFolderNow) {
  host.setResponder([](const testing::RecordedMessage& m) {
    return answerLocalizeData(m, {{key(u"DirectoryChangeConfirmationText"),
                                   u"From @#<location>@# to the new location."}});
  });
  features().localization.loadLocalizedTexts();
  features().localization.initPrefsLocalization();
  host.setResponder(nullptr);
  const auto heading = [this] {
    const auto alerts = host.sentNamed(u"ShowAlertWithList");
    return alerts.size() == 1u ? valueOf(alerts[0].data, u"//heading") : u"no confirmation";
  };
  host.clear();
  EXPECT_EQ(pick(kWork, u16(root / "new")), u"Success");
  EXPECT_EQ(heading(), u"From " + u16(root / "sync") + u" to the new location.");

  preferences().setCloudPreference(kWork, CloudPreference{u"paused", u""});
  host.clear();
  EXPECT_EQ(pick(kWork, u16(root / "new")), u"Success");
  EXPECT_EQ(heading(), u"From " + u16(home.path()) + u" to the new location.");
}

TEST_F(FolderMovesTest, TheQuietRelocationMovesWithoutTheAlertAndChecksItsLocationToo) {
  FolderMoves& moves = features().folderMoves;
  EXPECT_FALSE(moves.relocateAllSyncFolders(kWork, u16(workFolder() / "in")));
  EXPECT_TRUE(moveSteps().empty());

  const fs::path target = root / "quiet";
  EXPECT_TRUE(moves.relocateAllSyncFolders(u"", u16(target)));
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files (Work)"), trees[kWork]));
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files"), trees[kPublic]));
  // The active cloud's folder goes first; no alert, no dialog, no word to the preference page.
  const std::vector<std::u16string> steps = moveSteps();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(std::count(steps.begin(), steps.end(), u"ShowAlert modal"), 0);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(std::vector<std::u16string>(steps.end() - 3, steps.end()),
            (std::vector<std::u16string>{u"create p1", u"EnableSignOut", u"EnableQuit"}));
  std::vector<std::u16string> movedFrom;
  for (const auto& line : host.logs()) {
    if (line.line.starts_with(u"Successfully moved sync folder from "))
      movedFrom.push_back(line.line);
  }
  ASSERT_EQ(movedFrom.size(), 2u);
  EXPECT_TRUE(movedFrom[0].starts_with(u"Successfully moved sync folder from " +
                                       u16(publicFolder()) + u" to "));
  EXPECT_TRUE(host.sentNamed(u"ChangeFolderLocationInPrefUI").empty());
  EXPECT_EQ(canSelfUpdate(), u"1");
}

TEST_F(FolderMovesTest, AFolderAlreadyAtTheTargetIsMovedAsideNotMergedInto) {
  const fs::path target = root / "new";
  // The occupant's content differs from the cloud's, so merging the two or overwriting one would
  // show in the trees.
  testing::writeTree(target / "Tessary Files (Work)", sampleTree("occupant"));
  EXPECT_EQ(pickAndConfirm(kWork, target), u"Success");
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files (Work)"), trees[kWork]));
  // The occupant keeps its full content under a new name next to the moved folder.
  EXPECT_TRUE(
      sameTree(readTree(target / "Tessary Files (Work) (archived) (1)"), sampleTree("occupant")));
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files"), trees[kPublic]));
  EXPECT_EQ(host.sentNamed(u"ChangeFolderLocationInPrefUI").size(), 1u);
}

TEST_F(FolderMovesTest, AMoveThatFailsHalfWayLosesNothingAndReportsTheFolderThatStayed) {
  // A small file system of its own: the public folder fits, the work folder's large file not.
  testing::PrivateMounts mounts;
  const fs::path small = root / "small";
  if (!mounts.mountTmpfs(small, "48k"))
    GTEST_SKIP() << "cannot mount a tmpfs: " << mounts.refusal();

  EXPECT_EQ(pickAndConfirm(kWork, small), u"Success");
  EXPECT_TRUE(sameTree(readTree(workFolder()), trees[kWork]));
  EXPECT_TRUE(sameTree(readTree(small / "Tessary Files"), trees[kPublic]));
  EXPECT_FALSE(fs::exists(small / "Tessary Files (Work)"));
  EXPECT_FALSE(fs::exists(publicFolder()));
  EXPECT_EQ(storedPath(kWork), u16(workFolder()));
  EXPECT_EQ(storedPath(kPublic), u16(small / "Tessary Files"));

  // The folder that stayed is named in the dialog, with the place it was to go.
  EXPECT_EQ(errorDialogs(), std::vector<std::u16string>{u"FolderCreationFailed p1:MoveFailure,"
                                                        u"Tessary Files (Work)," +
                                                        u16(small)});
  EXPECT_TRUE(
      host.hasLogContaining(u"Showing FolderCreationFailedDialog due to move operation failure"));
  // Sign-out and quitting are back; the jobs stay stopped until the user answers the dialog.
  const std::vector<std::u16string> expected{
      u"ShowAlert modal", u"destroy 00000000-0000-0000-0000-000000000000",
      u"destroy p1",      u"ShowAlert hide_modal",
      u"EnableSignOut",   u"EnableQuit"};
  EXPECT_EQ(moveSteps(), expected);
  EXPECT_TRUE(host.sentNamed(u"ChangeFolderLocationInPrefUI").empty());
  EXPECT_EQ(ports->callsOf(u"announceCloudList").size(), 1u);
  EXPECT_TRUE(features().folderManager.failedMoves().empty());
  // A failed move leaves the user's choice to sync as it was, in memory and in filesync.db, so the
  // next reconnect brings the jobs back.
  for (const std::u16string& cloudId : {std::u16string(kPublic), std::u16string(kWork)}) {
    EXPECT_EQ(preferences().syncPreference(cloudId), u"on");
    std::u16string stored;
    ASSERT_EQ(features().syncLinks.records->readSyncStatus(cloudId, stored), StoreRead::kFound);
    EXPECT_EQ(stored, u"on");
  }
  EXPECT_EQ(canSelfUpdate(), u"1");
}

TEST_F(FolderMovesTest, APickThatIsNoPlaceForTheFoldersIsRefusedAndSaysWhy) {
  fs::create_symlink(publicFolder(), root / "link");
  struct Case {
    const char* name;
    std::u16string data;
    std::u16string answer;
    std::u16string logLine;
  };
  // What the alert says, by the refusal's log line; no alert for the other refusals.
  const std::map<std::u16string, std::u16string> reasons{
      {u"", key(u"FolderPickSameAsCurrent")},
      {u"not an absolute path", key(u"FolderPickNotAbsolute")},
      {u"lies inside a sync folder", key(u"FolderPickInsideSyncFolder")}};
  const std::u16string sync = u16(root / "sync");
  const auto data = [](const std::u16string& cloud, const std::u16string& path) {
    return u"<data><cloudID>" + cloud + u"</cloudID><path>" + path + u"</path></data>";
  };
  const std::u16string same = u"Fail: new path is same as old path";
  const Case cases[] = {
      {"not XML", u"<data", u"Failure", u"Unable to parse xml inside ShowFileOpenDialog_Response"},
      {"no path", data(kWork, u""), u"Failure",
       u"FilePath recieve as empty in ShowFileOpenDialog_Response"},
      {"the location it is in", data(kWork, sync), same, u""},
      {"the same, spelt otherwise", data(kWork, sync + u"/./"), same, u""},
      {"no cloud: the active cloud's location", data(u"", sync), same, u""},
      {"the folder itself", data(kWork, u16(workFolder())), same, u""},
      {"a relative path", data(kWork, u"new/place"), u"Failure", u"not an absolute path"},
      {"inside its own folder", data(kWork, u16(workFolder() / "sub")), u"Failure",
       u"lies inside a sync folder"},
      {"inside another cloud's folder", data(kWork, u16(publicFolder() / "sub")), u"Failure",
       u"lies inside a sync folder"},
      {"inside one through dots", data(kWork, u16(root / "x" / ".." / "sync" / "Tessary Files")),
       u"Failure", u"lies inside a sync folder"},
      {"inside one through a link", data(kWork, u16(root / "link" / "deeper")), u"Failure",
       u"lies inside a sync folder"},
      {"a cloud the user does not have", data(u"p9", u16(root / "new")), u"Failure",
       u"as the user has no such cloud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.clear();
    EXPECT_EQ(host.deliver(u"ShowFileOpenDialog_Response", c.data).text, c.answer);
    if (!c.logLine.empty()) {
      EXPECT_TRUE(host.hasLogContaining(c.logLine));
    }
    const auto alerts = host.sentNamed(u"ShowAlertWithList");
    const auto reason = reasons.find(c.logLine);
    if (reason == reasons.end()) {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(valueOf(alerts[0].data, u"//title"), key(u"FolderPickRefusedTitle"));
      EXPECT_EQ(valueOf(alerts[0].data, u"//heading"), reason->second);
      // Its answer opens the file-open dialog again.
      EXPECT_EQ(valueOf(alerts[0].data, u"//onActionMessage"), u"NetworkDriveErrorDialogClicked");
    }
    EXPECT_EQ(canSelfUpdate(), u"1");
  }
}

TEST_F(FolderMovesTest, AContextThatComesBackChangedIsCheckedAgainBeforeAnythingMoves) {
  const auto context = [](const std::u16string& cloud, const std::u16string& path) {
    return u"<filePath><cloudID>" + cloud + u"</cloudID><path>" + path + u"</path></filePath>";
  };
  // The context travels through the container and back, so what returns is treated like a new
  // pick: inside a folder, relative, unchanged, for an unknown cloud and not well-formed are all
  // refused.
  const std::u16string contexts[] = {
      context(kWork, u16(workFolder() / "inside")), context(kWork, u"relative"),
      context(kWork, u16(root / "sync")), context(u"p9", u16(root / "new")), u"<filePath>"};
  for (const std::u16string& data : contexts) {
    SCOPED_TRACE(testing::RecordingHost::utf8(data));
    host.clear();
    EXPECT_EQ(host.deliver(u"MoveSyncFolderClicked", data).text, u"Failure");
    EXPECT_TRUE(moveSteps().empty());
    EXPECT_TRUE(host.sentNamed(u"ChangeFolderLocationInPrefUI").empty());
  }
  EXPECT_TRUE(sameTree(readTree(workFolder()), trees[kWork]));
  EXPECT_TRUE(sameTree(readTree(publicFolder()), trees[kPublic]));
  // The announcement closes a move, so its absence shows that none was started.
  EXPECT_TRUE(ports->callsOf(u"announceCloudList").empty());
}

TEST_F(FolderMovesTest, ANetworkDriveIsWarnedAboutAndTheUserPicksAgain) {
  // Everything below root/net now counts as a network drive, without any such mount.
  features().folderMoves.bindNetworkDrives(std::make_shared<FakeNetworkDrives>(root / "net"));
  host.clear();
  // The pick is answered with Success although the location is not accepted; the warning takes the
  // place of the confirmation.
  EXPECT_EQ(pick(kWork, u16(root / "net" / "share")), u"Success");
  EXPECT_TRUE(host.hasLogContaining(
      u"The filepath you selected is on a network drive and therefore can't be moved"));
  const auto alerts = host.sentNamed(u"ShowAlertWithList");
  ASSERT_EQ(alerts.size(), 1u);
  const std::u16string context = valueOf(alerts[0].data, u"//context");
  const Outline warning =
      listAlert(u"NetworkDriveErrorTitle", u"NetworkDriveErrorText",
                u"NetworkDriveErrorConfirmationText", u"NetworkDriveErrorDialogClicked", context);
  EXPECT_EQ(frameOf(alerts[0].data), warning);
  // The context holds the cloud but no path, so clicking the warning leads back to the file dialog
  // and cannot start a move.
  EXPECT_EQ(parsePayload(context).rows, (Outline{{u"cloudID", kWork}}));
  EXPECT_EQ(canSelfUpdate(), u"0");

  host.clear();
  EXPECT_EQ(host.deliver(u"NetworkDriveErrorDialogClicked", context).text, u"Success");
  const auto dialogs = host.sentNamed(u"ShowFileOpenDialogWithData");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].targetId, u"K7Container_UINative");
  EXPECT_EQ(parsePayload(dialogs[0].data).rootName, u"data");
  EXPECT_EQ(parsePayload(dialogs[0].data).rows, (Outline{{u"cloudID", kWork}}));
  // Going back to the dialog closes the warning's proposal, so updating is allowed until the next
  // pick.
  EXPECT_EQ(canSelfUpdate(), u"1");
  EXPECT_TRUE(sameTree(readTree(workFolder()), trees[kWork]));
}

TEST_F(FolderMovesTest, CancellingAProposalLetsTheContainerUpdateAgain) {
  // Both cancel messages are sent after an ordinary confirmation, which shows that each ends
  // whichever proposal is open.
  for (const char16_t* cancel :
       {u"MoveSyncFolderClickedCancel", u"NetworkDriveErrorDialogClickedCancel"}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(cancel));
    EXPECT_EQ(pick(kWork, u16(root / "new")), u"Success");
    EXPECT_EQ(canSelfUpdate(), u"0");
    EXPECT_EQ(host.deliver(cancel, u"").text, u"Success");
    EXPECT_EQ(canSelfUpdate(), u"1");
  }
  EXPECT_TRUE(sameTree(readTree(workFolder()), trees[kWork]));
}

TEST_F(FolderMovesTest, AMoveAskedForWhileOneRunsIsRefused) {
  const fs::path first = root / "first";
  const fs::path second = root / "second";
  std::u16string secondAnswer;
  onSend = [&](const testing::RecordedMessage& m) {
    if (m.name != u"sync.in.request.job.destroy" || !secondAnswer.empty()) return;
    secondAnswer = host.deliver(u"MoveSyncFolderClicked", u"<filePath><cloudID>p1</cloudID><path>" +
                                                              u16(second) + u"</path></filePath>")
                       .text;
  };
  EXPECT_EQ(pickAndConfirm(kWork, first), u"Success");
  EXPECT_EQ(secondAnswer, u"Success");
  EXPECT_TRUE(host.hasLogContaining(u"A sync folder move is running already"));
  EXPECT_TRUE(sameTree(readTree(first / "Tessary Files (Work)"), trees[kWork]));
  EXPECT_FALSE(fs::exists(second));
  // The refused move's hold ended inside the first one's: sign-out comes back once, at the end.
  EXPECT_EQ(host.sentNamed(u"EnableSignOut").size(), 1u);
  EXPECT_EQ(host.sentNamed(u"ChangeFolderLocationInPrefUI").size(), 1u);
}

TEST_F(FolderMovesTest, TheMoveFailureNamesTheCloudThatStayedWhereItWanted) {
  ASSERT_TRUE(features().store.addNewRecordInCustomFolderLocationsTable(kWork, u16(root / "c")));
  const std::u16string work = u"MoveFailure,Tessary Files (Work)," + u16(root / "c");
  const std::u16string publicCloud = u"MoveFailure,Tessary Files," + home.u16();
  struct Case {
    const char* name;
    std::u16string given;
    std::set<std::u16string> failed;
    std::u16string call;
  };
  const Case cases[] = {
      {"nothing recorded: the active cloud", u"", {}, u":" + publicCloud},
      {"the given cloud, recorded", kWork, {kWork}, u"p1:" + work},
      {"the first recorded one", kPublic, {kWork}, u"00000000-0000-0000-0000-000000000000:" + work},
      {"the active cloud, recorded", kWork, {kPublic, kWork}, u"p1:" + publicCloud},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.clear();
    features().errorDialogs.forgetAllDialogs();
    features().folderMoves.showMoveFailure(c.given, c.failed);
    EXPECT_EQ(errorDialogs(), std::vector<std::u16string>{u"FolderCreationFailed " + c.call});
  }
  // The folders that stayed at sign-in, as the folder manager reports them.
  host.clear();
  features().errorDialogs.forgetAllDialogs();
  features().folderLinks.reports->showMoveFailure({kWork});
  EXPECT_EQ(errorDialogs(), std::vector<std::u16string>{u"FolderCreationFailed :" + work});
}

// How the engine stand-in answers the destroys that stop the jobs for a move: each answer goes
// out while the move waits, in one of these ways.
enum class StopAnswers { kLate, kOutOfOrder, kTwice, kNever, kAboutOtherClouds, kRefused };

std::u16string destroyAnswer(const std::u16string& requestId, const std::u16string& cloudId,
                             const std::u16string& status) {
  return u"<message><requestid>" + requestId + u"</requestid><cloudid>" + cloudId +
         u"</cloudid><status>" + status + u"</status></message>";
}

TEST_F(FolderMovesTest, NothingMovesUntilTheEngineHasConfirmedEveryStop) {
  struct Case {
    const char* name;
    StopAnswers answers;
    bool moves;
  } const cases[] = {
      {"late", StopAnswers::kLate, true},
      {"out of order", StopAnswers::kOutOfOrder, true},
      {"twice", StopAnswers::kTwice, true},
      {"never", StopAnswers::kNever, false},
      {"about clouds it was not asked about", StopAnswers::kAboutOtherClouds, false},
      {"refused", StopAnswers::kRefused, false},
  };
  engineAnswersAtOnce = false;
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jobs().setJobState(kPublic, u"on");
    jobs().setJobState(kWork, u"paused");
    std::mutex mutex;
    std::vector<std::pair<std::u16string, std::u16string>> unanswered;  // request id, cloud
    bool moved = false;         // the folders left their place before the stops were confirmed
    bool stopsSettled = false;  // the first batch of destroys, the stops, has its answers
    onSend = [&](const testing::RecordedMessage& m) {
      if (m.targetId != u"DRFW" || m.name != u"sync.in.request.job.destroy") return;
      std::lock_guard<std::mutex> lock(mutex);
      unanswered.emplace_back(valueOf(m.data, u"//requestid"), valueOf(m.data, u"//cloudid"));
    };
    int rounds = 0;
    // Each round of a wait is a moment at which the engine's answers may come.
    Clock::setSleepHookForTesting([&](Milliseconds) {
      ++rounds;
      std::vector<std::pair<std::u16string, std::u16string>> sent;
      {
        std::lock_guard<std::mutex> lock(mutex);
        sent.swap(unanswered);
        if (!stopsSettled)
          moved = moved || !fs::exists(workFolder()) || !fs::exists(publicFolder());
      }
      if (c.answers == StopAnswers::kOutOfOrder) std::reverse(sent.begin(), sent.end());
      for (const auto& [id, cloud] : sent) {
        const auto deliver = [this](const std::u16string& data) {
          host.deliver(u"sync.out.response.job.destroy", data);
        };
        switch (c.answers) {
          case StopAnswers::kLate:
          case StopAnswers::kOutOfOrder:
            deliver(destroyAnswer(id, cloud, u"success"));
            break;
          case StopAnswers::kTwice:
            deliver(destroyAnswer(id, cloud, u"success"));
            deliver(destroyAnswer(id, cloud, u"success"));
            break;
          case StopAnswers::kNever:
            break;
          case StopAnswers::kAboutOtherClouds:
            deliver(destroyAnswer(id, u"p9", u"success"));
            deliver(destroyAnswer(u"a-request-never-sent", cloud, u"success"));
            deliver(destroyAnswer(u"", cloud, u"does_not_exist"));
            break;
          case StopAnswers::kRefused:
            deliver(destroyAnswer(id, cloud, u"busy"));
            break;
        }
      }
      stopsSettled = stopsSettled || (!sent.empty() && c.moves);
    });
    ++run;
    const fs::path target = root / ("target-" + std::to_string(run));
    ports->clear();
    features().errorDialogs.forgetAllDialogs();
    EXPECT_EQ(pickAndConfirm(kWork, target), u"Success");
    // Nothing had moved while any stop waited for its answer.
    EXPECT_FALSE(moved);
    // However it ended, the container may update, sign out and quit again.
    EXPECT_EQ(canSelfUpdate(), u"1");
    EXPECT_EQ(host.sentNamed(u"EnableSignOut").size(), 1u);
    EXPECT_EQ(host.sentNamed(u"EnableQuit").size(), 1u);
    if (c.moves) {
      EXPECT_TRUE(sameTree(readTree(target / "Tessary Files (Work)"), trees[kWork]));
      EXPECT_TRUE(sameTree(readTree(target / "Tessary Files"), trees[kPublic]));
      EXPECT_EQ(host.sentNamed(u"ChangeFolderLocationInPrefUI").size(), 1u);
      EXPECT_TRUE(errorDialogs().empty());
      // The wait ended in the round the last answer came in.
      EXPECT_LE(rounds, 2);
      // Put back for the next case.
      ASSERT_TRUE(features().folderMoves.relocateAllSyncFolders(kWork, u16(root / "sync")));
    } else {
      // Every file is byte for byte where it was, and the store still points there.
      EXPECT_TRUE(sameTree(readTree(workFolder()), trees[kWork]));
      EXPECT_TRUE(sameTree(readTree(publicFolder()), trees[kPublic]));
      EXPECT_FALSE(fs::exists(target));
      EXPECT_EQ(storedPath(kWork), u16(workFolder()));
      EXPECT_EQ(storedPath(kPublic), u16(publicFolder()));
      EXPECT_TRUE(host.sentNamed(u"ChangeFolderLocationInPrefUI").empty());
      EXPECT_EQ(errorDialogs().size(), 1u);
      // The jobs start again as they were.
      EXPECT_EQ(jobs().jobState(kPublic), std::optional<std::u16string>(u"paused"));
      EXPECT_TRUE(jobs().syncOnAfterCreate(kPublic));
      EXPECT_FALSE(jobs().syncOnAfterCreate(kWork));
      std::vector<std::u16string> created;
      for (const std::u16string& step : moveSteps()) {
        if (step.starts_with(u"create ")) created.push_back(step.substr(7));
      }
      EXPECT_EQ(created, (std::vector<std::u16string>{kPublic, kWork}));
      // A refusal ends the wait at once; silence lasts the move's five rounds and the restart's
      // two.
      EXPECT_EQ(rounds, c.answers == StopAnswers::kRefused ? 2 : 7);
    }
    onSend = nullptr;
    Clock::setSleepHookForTesting([](Milliseconds) {});
  }
}

TEST_F(FolderMovesTest, AnAnswerFromAnotherThreadEndsTheWaitAtOnce) {
  engineAnswersAtOnce = false;
  Clock::setSleepHookForTesting(nullptr);  // the move's real bound of five seconds
  std::mutex mutex;
  std::condition_variable sent;
  std::vector<std::pair<std::u16string, std::u16string>> unanswered;
  onSend = [&](const testing::RecordedMessage& m) {
    if (m.targetId != u"DRFW" || m.name != u"sync.in.request.job.destroy") return;
    std::lock_guard<std::mutex> lock(mutex);
    unanswered.emplace_back(valueOf(m.data, u"//requestid"), valueOf(m.data, u"//cloudid"));
    sent.notify_all();
  };
  std::atomic<bool> done{false};
  // The engine's own thread answers each destroy as it comes, after the send has returned.
  std::thread engine([&] {
    while (!done.load()) {
      std::vector<std::pair<std::u16string, std::u16string>> batch;
      {
        std::unique_lock<std::mutex> lock(mutex);
        sent.wait_for(lock, std::chrono::milliseconds(20), [&] { return !unanswered.empty(); });
        batch.swap(unanswered);
      }
      for (const auto& [id, cloud] : batch) {
        host.deliver(u"sync.out.response.job.destroy", destroyAnswer(id, cloud, u"success"));
      }
    }
  });
  const fs::path target = root / "threaded";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pickAndConfirm(kWork, target), u"Success");
  const auto took = std::chrono::steady_clock::now() - start;
  done.store(true);
  engine.join();
  onSend = nullptr;
  EXPECT_TRUE(sameTree(readTree(target / "Tessary Files (Work)"), trees[kWork]));
  // Two waits (the stops, then the destroys that recreate the jobs) each ended with their answers,
  // far inside a single round of the old poll.
  EXPECT_LT(took, std::chrono::milliseconds(900));
}

TEST_F(FolderMovesTest, ARestoreWhereTheFoldersAlreadyAreSucceedsAndBringsBackAMissingOne) {
  // The folders in their default place, the user's profile folder, as for every new user.
  const fs::path profile = root;
  ASSERT_TRUE(features().folderMoves.relocateAllSyncFolders(kWork, u16(profile)));
  const fs::path work = profile / "Tessary Files (Work)";
  const fs::path publicCloud = profile / "Tessary Files";
  ASSERT_TRUE(sameTree(readTree(work), trees[kWork]));
  ASSERT_TRUE(sameTree(readTree(publicCloud), trees[kPublic]));
  const auto respond = [&](const std::u16string& type, const std::u16string& errorType) {
    return host
        .deliver(u"SyncErrorDialogResponse",
                 u"<xmldata><type>" + type + u"</type><context><cloudId>" + std::u16string(kWork) +
                     u"</cloudId><reason>MoveFailure</reason><errorType>" + errorType +
                     u"</errorType><name>Tessary Files (Work)</name><location>" + u16(profile) +
                     u"</location></context></xmldata>")
        .text;
  };
  struct Case {
    const char* name;
    std::u16string type, errorType;
    bool workFolderMissing;
  } const cases[] = {
      {"restore after a move failure", u"restore", u"FolderCreationFailed", false},
      {"retry after a failed restore", u"retry", u"FolderRestoreFailed", false},
      {"restore with the work folder gone", u"restore", u"FolderCreationFailed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.workFolderMissing) fs::remove_all(work);
    jobs().setJobState(kPublic, u"on");
    jobs().setJobState(kWork, u"paused");
    host.clear();
    EXPECT_EQ(respond(c.type, c.errorType), u"Success");
    // No failure is shown; the preference page hears where the folders are.
    EXPECT_TRUE(host.sentNamed(u"ShowSyncErrorDialog").empty());
    EXPECT_FALSE(host.hasLogContaining(u"Showing FolderRestoreFailedDialog"));
    const auto announced = host.sentNamed(u"ChangeFolderLocationInPrefUI");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(valueOf(announced[0].data, u"//folderLocation"), u16(profile));
    // The jobs start again, the missing folder is there again (empty), the other untouched.
    std::vector<std::u16string> created;
    for (const std::u16string& step : moveSteps()) {
      if (step.starts_with(u"create ")) created.push_back(step.substr(7));
    }
    EXPECT_EQ(created, (std::vector<std::u16string>{kPublic, kWork}));
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(sameTree(readTree(work), c.workFolderMissing ? Tree{} : trees[kWork]));
    EXPECT_TRUE(sameTree(readTree(publicCloud), trees[kPublic]));
    EXPECT_EQ(storedPath(kWork), u16(work));
    EXPECT_EQ(canSelfUpdate(), u"1");
  }
}

// A failed move, its dialog, and the user's answers to it, carried out on the real folders: the
// location is a file system of its own that a filler file has left no room on.
TEST_F(FolderMovesTest, AFailedMoveIsRestoredOrRetriedAndNoFileIsLostOnTheWay) {
  testing::PrivateMounts mounts;
  const fs::path full = root / "full";
  const fs::path other = root / "other";
  if (!mounts.mountTmpfs(full, "256k") || !mounts.mountTmpfs(other, "256k")) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << mounts.refusal();
  }
  const auto fill = [](const fs::path& where) {
    std::ofstream filler(where / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  };
  fill(full);
  fill(other);
  // Where both folders are, checked byte for byte, and that the other place holds nothing of
  // theirs.
  const auto foldersAt = [&](const fs::path& where) {
    EXPECT_TRUE(sameTree(readTree(where / "Tessary Files (Work)"), trees[kWork]));
    EXPECT_TRUE(sameTree(readTree(where / "Tessary Files"), trees[kPublic]));
    EXPECT_EQ(storedPath(kWork), u16(where / "Tessary Files (Work)"));
    EXPECT_EQ(storedPath(kPublic), u16(where / "Tessary Files"));
    for (const fs::path& place : {full, other}) {
      if (place == where) continue;
      for (const auto& entry : fs::directory_iterator(place)) {
        EXPECT_EQ(entry.path().filename(), "filler");
      }
    }
  };
  // The user's answer, with the context of the dialog it answers.
  const auto answer = [&](const testing::RecordedMessage& dialog, const std::u16string& type) {
    const auto field = [&](const char16_t* name) {
      return valueOf(dialog.data, u"/data/context/" + std::u16string(name));
    };
    host.clear();
    return host
        .deliver(u"SyncErrorDialogResponse",
                 u"<xmldata><type>" + type + u"</type><context><cloudId>" + field(u"cloudId") +
                     u"</cloudId><reason>" + field(u"reason") + u"</reason><errorType>" +
                     field(u"errorType") + u"</errorType><name>" + field(u"name") +
                     u"</name><location>" + field(u"location") + u"</location></context></xmldata>")
        .text;
  };
  // A move to the full place: nothing moves, and the move failure names the place.
  const auto failMoveTo = [&](const fs::path& where, const fs::path& from) {
    features().errorDialogs.forgetAllDialogs();
    EXPECT_EQ(pickAndConfirm(kWork, where), u"Success");
    foldersAt(from);
    const auto shown = host.sentNamed(u"ShowSyncErrorDialog");
    EXPECT_EQ(errorDialogs(), std::vector<std::u16string>{u"FolderCreationFailed p1:MoveFailure,"
                                                          u"Tessary Files," +
                                                          u16(where)});
    return shown.empty() ? testing::RecordedMessage{} : shown[0];
  };
  const auto announced = [&] {
    std::vector<std::u16string> locations;
    for (const auto& m : host.sentNamed(u"ChangeFolderLocationInPrefUI")) {
      locations.push_back(valueOf(m.data, u"//folderLocation"));
    }
    return locations;
  };

  {
    SCOPED_TRACE("a restore the engine does not let happen, then a retry of the restore");
    const testing::RecordedMessage dialog = failMoveTo(full, root / "sync");
    engineAnswersAtOnce = false;
    EXPECT_EQ(answer(dialog, u"restore"), u"Success");
    engineAnswersAtOnce = true;
    foldersAt(root / "sync");
    EXPECT_TRUE(announced().empty());
    const auto restoreFailed = host.sentNamed(u"ShowSyncErrorDialog");
    ASSERT_EQ(errorDialogs(), std::vector<std::u16string>{u"FolderRestoreFailed p1:MoveFailure,"
                                                          u"Tessary Files," +
                                                          u16(root)});
    EXPECT_EQ(answer(restoreFailed[0], u"retry"), u"Success");
    foldersAt(root);
    EXPECT_EQ(announced(), std::vector<std::u16string>{u16(root)});
    EXPECT_TRUE(errorDialogs().empty());
  }
  {
    SCOPED_TRACE("an answer that is neither moves nothing");
    const testing::RecordedMessage dialog = failMoveTo(full, root);
    EXPECT_EQ(answer(dialog, u"later"), u"Success");
    foldersAt(root);
    EXPECT_TRUE(announced().empty());
  }
  {
    SCOPED_TRACE("a retry once the place has room moves every folder there");
    const testing::RecordedMessage dialog = failMoveTo(full, root);
    fs::remove(full / "filler");
    EXPECT_EQ(answer(dialog, u"retry"), u"Success");
    foldersAt(full);
    EXPECT_EQ(announced(), std::vector<std::u16string>{u16(full)});
    EXPECT_TRUE(errorDialogs().empty());
    std::vector<std::u16string> created;
    for (const std::u16string& step : moveSteps()) {
      if (step.starts_with(u"create ")) created.push_back(step.substr(7));
    }
    EXPECT_EQ(created, (std::vector<std::u16string>{kPublic, kWork}));
  }
  {
    SCOPED_TRACE("a restore moves every folder to the profile folder");
    const testing::RecordedMessage dialog = failMoveTo(other, full);
    EXPECT_EQ(answer(dialog, u"restore"), u"Success");
    foldersAt(root);
    EXPECT_EQ(announced(), std::vector<std::u16string>{u16(root)});
    EXPECT_TRUE(errorDialogs().empty());
    // Behind the moving alert.
    const std::vector<std::u16string> steps = moveSteps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), u"ShowAlert modal"), steps.end());
    EXPECT_EQ(steps.back(), u"EnableQuit");
  }
  {
    SCOPED_TRACE("a restore after a folder could not be created moves them home without the alert");
    ASSERT_TRUE(features().folderMoves.relocateAllSyncFolders(kWork, u16(full)));
    foldersAt(full);
    host.clear();
    EXPECT_EQ(host.deliver(u"SyncErrorDialogResponse",
                           u"<xmldata><type>restore</type><context><cloudId>p1</cloudId><reason>"
                           u"JobCreationFailure</reason><errorType>FolderCreationFailed</errorType>"
                           u"</context></xmldata>")
                  .text,
              u"Success");
    foldersAt(root);
    EXPECT_EQ(announced(), std::vector<std::u16string>{u16(root)});
    EXPECT_TRUE(host.sentNamed(u"ShowAlert").empty());
  }
  EXPECT_EQ(canSelfUpdate(), u"1");
}

}  // namespace
}  // namespace filespanel
