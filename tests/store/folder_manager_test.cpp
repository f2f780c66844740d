// The folder manager on real trees, with fakes for the ports it reaches: sign-in, moves within one
// file system and across two, occupied targets, copies that fail half-way, clean-up failures,
// creating, hiding and opening folders.
#include "store/folder_manager.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "fault_vfs.h"
#include "folder_fixture.h"
#include "foundation/file_utils.h"
#include "store/sync_folder_renames.h"
#include "unprivileged_child.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using testing::FileHolder;
using testing::FolderTest;
using testing::RawDb;
using testing::readFile;
using testing::readTree;
using testing::sameTree;
using testing::sampleTree;
using testing::Tree;
using testing::u16;
using testing::utf8;
using testing::writeFile;
using testing::writeTree;

// Every port of the folder manager, noting each call as one line with the home folder shown as
// "~".
class RecordingPorts : public FolderFavorites,
                       public SignOutAndQuit,
                       public CloudFolderRecords,
                       public FolderMoveReports {
 public:
  explicit RecordingPorts(std::u16string home) : home_(std::move(home)) {}

  // The port methods with a bool result return what note() returns, which is true, so the manager
  // under test sees a success from each of them. A failure in these tests therefore comes from the
  // disk or the store, not from a port.
  bool createFavorite(const std::u16string& path, const std::u16string& cloudId) override {
    return note("createFavorite " + shown(path) + " " + utf8(cloudId));
  }
  bool destroyFavorite(const std::u16string& path, const std::u16string& cloudId) override {
    return note("destroyFavorite " + shown(path) + " " + utf8(cloudId));
  }
  bool setOnlineFolderIcon(const std::u16string& path) override {
    return note("onlineIcon " + shown(path));
  }
  bool setOfflineFolderIcon(const std::u16string& path) override {
    return note("offlineIcon " + shown(path));
  }
  bool disableSignOut() override { return note("disableSignOut"); }
  bool disableQuit() override { return note("disableQuit"); }
  bool enableSignOut() override { return note("enableSignOut"); }
  bool enableQuit() override { return note("enableQuit"); }
  // A plain answer that leaves no line behind, so the expected call lists do not depend on how
  // often the manager asks which cloud is active.
  std::u16string activeCloudId() override { return activeCloudId_; }
  void recordSyncFolderPath(const std::u16string& cloudId, const std::u16string& path) override {
    note("record " + utf8(cloudId) + " " + shown(path));
  }
  // A std::set iterates in ascending order, so the line for several failed clouds has the same
  // text however the moves were ordered.
  void showMoveFailure(const std::set<std::u16string>& failedCloudIds) override {
    std::string line = "moveFailure";
    for (const auto& id : failedCloudIds) line += " " + utf8(id);
    note(line);
  }
  void showCleanUpFailedAfterMove(const std::u16string& location) override {
    note("cleanUpFailed " + shown(location));
  }

  // Hands over the calls noted so far and leaves the list empty. A second check in the same test
  // then sees just what happened after the first one, which is why some tests call it and drop the
  // result.
  std::vector<std::string> take() { return std::exchange(calls_, {}); }
  void setActiveCloud(const std::u16string& cloudId) { activeCloudId_ = cloudId; }

 private:
  bool note(const std::string& line) {
    calls_.push_back(line);
    return true;
  }
  // Swaps the home prefix for "~", so that expectations need not know the temp folder: with a home
  // of /tmp/x, /tmp/x/new becomes ~/new. A path that does not start with the home, or is shorter
  // than it, is shown in full.
  std::string shown(const std::u16string& path) const {
    return path.compare(0, home_.size(), home_) == 0 ? "~" + utf8(path.substr(home_.size()))
                                                     : utf8(path);
  }
  const std::u16string home_;
  // Empty until a test calls setActiveCloud, so by default no cloud counts as the active one.
  std::u16string activeCloudId_;
  std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

// Wires a real FolderManager to the store of FolderTest and to one RecordingPorts object that
// stands behind all four links. Because a single object notes the calls, take() shows the order
// across ports, such as a favorite changed between disableQuit and enableQuit. Tests set up
// clouds, run the manager, then compare the trees on disk, the stored paths and the calls.
class FolderManagerTest : public FolderTest {
 protected:
  void SetUp() override {
    // Has to come first: it opens store_ and sets the current user, and both the manager and the
    // users row below depend on them.
    FolderTest::SetUp();
    ports_ = std::make_shared<RecordingPorts>(u16(home()));
    links_.favorites.bind(ports_);
    links_.signOutAndQuit.bind(ports_);
    links_.clouds.bind(ports_);
    links_.reports.bind(ports_);
    manager_ = std::make_unique<FolderManager>(*store_, links_, &hostCallbacks(), analytics());
    ASSERT_TRUE(store_->addNewRecordInUsersTable());
  }
  // The opener variable belongs to the whole process, so it is cleared here and not at the end of
  // the test that sets it; TearDown also runs after a failed ASSERT has left the test body early.
  void TearDown() override {
    unsetenv("FILESPANEL_OPENER");
    FolderTest::TearDown();
  }

  // A cloud of the current user with a sample tree in its folder.
  void addCloudWithTree(const std::u16string& cloudId, const std::u16string& name,
                        const fs::path& folder) {
    addCloud(cloudId, name, folder);
    // The cloud name goes into the tree's content, so a later comparison with sampleTree of the
    // same name shows which cloud's files ended up in a folder.
    writeTree(folder, sampleTree(utf8(name)));
  }
  // Puts the expected calls of a move between the pair that blocks sign-out and quitting and the
  // pair that allows them again. For paused({}) that leaves exactly these four calls, which is
  // what a run that moves nothing produces.
  static Calls paused(Calls inner) {
    inner.insert(inner.begin(), {"disableSignOut", "disableQuit"});
    inner.insert(inner.end(), {"enableSignOut", "enableQuit"});
    return inner;
  }
  // The list lies in the parent of the hidden folders, so the home is passed for folders directly
  // below it. Each hidden folder has its name on a line of its own.
  std::string hiddenList(const fs::path& folder) { return readFile(folder / ".hidden"); }

  // Made without host callbacks, as SetUp binds all four ports. Members are destroyed in reverse
  // order, so the manager goes before the ports and links it was given, and all of them before
  // store_ in the base class.
  FolderLinks links_{nullptr};
  std::shared_ptr<RecordingPorts> ports_;
  std::unique_ptr<FolderManager> manager_;
};

TEST_F(FolderManagerTest, AnEmptyProfileInitializesNothing) {
  // A default-made profile stands for the empty one. The cloud passed along with it must not reach
  // the store either, hence the kNone read at the end.
  EXPECT_FALSE(manager_->initFoldersForUser({}, {{kAcme, u"Acme"}}, u""));
  EXPECT_TRUE(logged(u"Folder initialization failed due to empty user profile"));
  std::u16string path;
  EXPECT_EQ(store_->getSyncFolderPathForCloudId(kAcme, path), StoreRead::kNone);
}

TEST_F(FolderManagerTest, SignInRecordsTheCloudsAndDecoratesTheFoldersThatExist) {
  const UserProfile me{u"me@example.com", u"me", u"type1"};
  const std::map<std::u16string, std::u16string> clouds = {{kPublicCloudId, u"Tessary"},
                                                           {kAcme, u"Acme"}};
  ASSERT_TRUE(manager_->initFoldersForUser(me, clouds, u"B"));
  // The public cloud's folder carries no suffix, while another cloud's name is added in brackets:
  // Acme gives "Tessary Files (Acme)". Both paths are recorded although neither folder has been
  // created.
  EXPECT_EQ(storedPath(kAcme), u16(home() / "Tessary Files (Acme)"));
  EXPECT_EQ(storedPath(kPublicCloudId), u16(home() / "Tessary Files"));
  EXPECT_EQ(ports_->take(), Calls{});  // no folder exists yet
  std::u16string activeUser;
  ASSERT_EQ(store_->getActiveUserId(activeUser), StoreRead::kFound);
  EXPECT_EQ(activeUser, u"me");

  // Signed in again with both folders made and hidden (as sign-out leaves them).
  for (const char* name : {"Tessary Files", "Tessary Files (Acme)"}) {
    fs::create_directories(home() / name);
    // Both names end up in the .hidden file of the home. The second sign-in has to take both out,
    // after which the file itself must be gone.
    ASSERT_TRUE(HideDirectory(u16(home() / name)));
  }
  // Makes the public cloud the active one, so the two folders get different treatment: the active
  // cloud's folder gets its favorite alone, while Acme's also gets the offline icon, and gets it
  // before its favorite.
  ports_->setActiveCloud(kPublicCloudId);
  ASSERT_TRUE(manager_->initFoldersForUser(me, clouds, u"B"));
  EXPECT_FALSE(fs::exists(home() / ".hidden"));
  const std::string acme = utf8(kAcme), pub = utf8(kPublicCloudId);
  EXPECT_EQ(ports_->take(),
            (Calls{"createFavorite ~/Tessary Files " + pub, "offlineIcon ~/Tessary Files (Acme)",
                   "createFavorite ~/Tessary Files (Acme) " + acme}));
  EXPECT_TRUE(logged(u"Ignore the creation of favorites as the same user has been signedIn again"));
  EXPECT_TRUE(events().empty());
}

TEST_F(FolderManagerTest, FavoritesAreResetOnlyWhenAnotherUserSignedInLast) {
  // Signing in stores the active user's id. The UPDATE statements below can change only a row that
  // exists, so this step has to come before them.
  ASSERT_TRUE(manager_->initFoldersForUser({u"me@example.com", u"me", u"type1"}, {}, u""));
  addCloud(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  // Set to "no" so that a reset, which stores "yes", can be told from a favorite left alone.
  ASSERT_TRUE(store_->setFavoriteForCloudId(kAcme, u"no"));
  std::u16string favorite;

  // Three values of the stored id are tried in turn: empty and "me" leave the favorite at "no" and
  // return false, while "ann", a user other than the current one, sets it back to "yes" and
  // returns true.
  RawDb(storeFile()).exec("UPDATE global_data SET value='' WHERE key='active_userID'");
  EXPECT_FALSE(manager_->resetFavoritesIfUserChanged());
  EXPECT_TRUE(logged(u"Favorites are not reset as no user id of an earlier sign-in is stored"));
  RawDb(storeFile()).exec("UPDATE global_data SET value='me' WHERE key='active_userID'");
  EXPECT_FALSE(manager_->resetFavoritesIfUserChanged());
  ASSERT_EQ(store_->getFavoriteForCloudId(kAcme, favorite), StoreRead::kFound);
  EXPECT_EQ(favorite, u"no");

  RawDb(storeFile()).exec("UPDATE global_data SET value='ann' WHERE key='active_userID'");
  EXPECT_TRUE(manager_->resetFavoritesIfUserChanged());
  ASSERT_EQ(store_->getFavoriteForCloudId(kAcme, favorite), StoreRead::kFound);
  EXPECT_EQ(favorite, u"yes");
}

TEST_F(FolderManagerTest, SignInMovesFoldersToTheirCustomLocationsAndReportsThoseThatStay) {
  addCloudWithTree(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  addCloudWithTree(kBeta, u"Beta", home() / "Tessary Files (Beta)");
  fs::create_directories(home() / "custom");
  // A custom location is the folder that will contain the sync folder, not the sync folder itself:
  // storing "custom" makes the tree end up in "custom/Tessary Files (Acme)".
  ASSERT_TRUE(store_->addNewRecordInCustomFolderLocationsTable(kAcme, u16(home() / "custom")));
  // A location inside the cloud's own folder cannot take it.
  ASSERT_TRUE(store_->addNewRecordInCustomFolderLocationsTable(
      kBeta, u16(home() / "Tessary Files (Beta)" / "sub")));

  // Beta's new name is not applied while its folder failed to move.
  ASSERT_TRUE(manager_->initFoldersForUser({u"me@example.com", u"me", u"type1"},
                                           {{kAcme, u"Acme"}, {kBeta, u"Beta New"}}, u""));
  EXPECT_TRUE(sameTree(readTree(home() / "custom" / "Tessary Files (Acme)"), sampleTree("Acme")));
  EXPECT_EQ(storedPath(kAcme), u16(home() / "custom" / "Tessary Files (Acme)"));
  // The refused move must leave both the tree and the stored path where they were, even though
  // Acme's move in the same sign-in succeeded.
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (Beta)"), sampleTree("Beta")));
  EXPECT_EQ(storedPath(kBeta), u16(home() / "Tessary Files (Beta)"));
  std::u16string name;
  ASSERT_EQ(store_->getCloudNameForCloudId(kBeta, name), StoreRead::kFound);
  EXPECT_EQ(name, u"Beta");
  const Calls calls = ports_->take();
  // The failure is shown last, after the pause has ended, so the report does not appear while
  // sign-out and quitting are still blocked.
  EXPECT_EQ(calls.back(), "moveFailure " + utf8(kBeta));
  // Reported, then forgotten: the next sign-in starts afresh.
  EXPECT_TRUE(manager_->failedMoves().empty());
  // Both clouds are moved within one pause; a count of two would mean that quitting was allowed
  // between the moves.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "enableQuit"), 1);
  EXPECT_TRUE(logged(u"Unable to move folder - " + u16(home() / "Tessary Files (Beta)") +
                     u" for CloudID - " + kBeta));
}

// The sign-in reads where each folder is meant to be; a read that fails must not send a folder
// that lives in its custom location back to the profile folder, nor reset what is stored.
class FolderManagerReadFaultTest : public FolderManagerTest {
 protected:
  testing::FaultVfs vfs_;  // made before the store opens, so the store's connection uses it
};

// Fails the first read of a sign-in, then in the next round the second, and so on, checking the
// disk and the stored rows after each round. If a sign-in made 12 reads, rounds 1 to 12 would hit
// the fault and round 13 would run clean, end the loop and have to succeed. While the fault fires,
// the result of the sign-in is left open; what counts is that nothing moved and nothing was reset.
TEST_F(FolderManagerReadFaultTest, AFailedReadAtSignInMovesNoFolderAndResetsNothing) {
  const fs::path custom = home() / "custom";
  addCloudWithTree(kAcme, u"Acme", custom / "Tessary Files (Acme)");
  ASSERT_TRUE(store_->addNewRecordInCustomFolderLocationsTable(kAcme, u16(custom)));
  // The value checked in each round: a row that was reset after a failed read would no longer hold
  // "on".
  ASSERT_TRUE(store_->setSyncStatusForCloudId(kAcme, u"on"));
  const UserProfile me{u"me@example.com", u"me", u"type1"};
  for (int n = 1;; ++n) {
    SCOPED_TRACE("read fault at call " + std::to_string(n));
    // Keeps the loop from running for ever should the fault fire however high n gets.
    ASSERT_LT(n, 100) << "the sign-in never ran clean";
    vfs_.arm(testing::FaultVfs::Kind::kRead, n, SQLITE_IOERR_READ, false);
    const bool ok = manager_->initFoldersForUser(me, {{kAcme, u"Acme"}}, u"");
    const bool fired = vfs_.fired();
    // Switched off before the checks, because storedPath and RawDb read the same database and must
    // not run into the fault themselves.
    vfs_.disarm();
    EXPECT_TRUE(sameTree(readTree(custom / "Tessary Files (Acme)"), sampleTree("Acme")));
    EXPECT_FALSE(fs::exists(home() / "Tessary Files (Acme)"));
    EXPECT_EQ(storedPath(kAcme), u16(custom / "Tessary Files (Acme)"));
    RawDb raw(storeFile());
    EXPECT_EQ(raw.value("SELECT sync_status FROM user_bucket_mapping"), "on");
    EXPECT_EQ(raw.value("SELECT path FROM custom_folder_locations"), utf8(u16(custom)));
    if (!fired) {
      EXPECT_TRUE(ok);
      break;
    }
    // The rounds share one home and one store. After a folder has moved or a row has changed, the
    // later rounds would fail for the same reason, so the first failing n is the one to look at.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(FolderManagerTest, CollectedMovesPutFoldersThatExistFirst) {
  const std::u16string a = u"A", b = u"B", c = u"C", d = u"D";
  addCloudWithTree(a, u"A", home() / "away" / "Tessary Files (A)");
  addCloud(b, u"B", home() / "away" / "Tessary Files (B)");  // no folder on disk
  addCloudWithTree(c, u"C", home() / "away" / "Tessary Files (C)");
  addCloud(d, u"D", home() / "Tessary Files (D)");  // already at home
  std::vector<FolderMove> moves;
  ASSERT_TRUE(manager_->collectFolderMoves({a, b, c, d}, moves));
  const std::u16string location = u16(home());
  // The expected order results from putting a folder that exists at the front and one that is
  // missing at the end: A gives {A}, B gives {A, B}, C gives {C, A, B}, and D is already in place
  // and adds nothing. The shuffled call below gives {C}, {C, B}, then {A, C, B}.
  EXPECT_EQ(moves, (std::vector<FolderMove>{{c, location}, {a, location}, {b, location}}));
  // The ids in another order than the tables', with one unknown: each is looked up as itself.
  std::vector<FolderMove> shuffled;
  ASSERT_TRUE(manager_->collectFolderMoves({d, u"unknown", c, b, a}, shuffled));
  EXPECT_EQ(shuffled, (std::vector<FolderMove>{{a, location}, {c, location}, {b, location}}));

  // A slash at the end of the location must not make a folder that is in place look misplaced, and
  // a cloud without a record counts as not elsewhere, so neither leads to a move.
  EXPECT_FALSE(manager_->isSyncFolderElsewhere(d, u16(home()) + u"/"));
  EXPECT_FALSE(manager_->isSyncFolderElsewhere(u"unknown", u16(home())));
  std::vector<FolderMove> none;
  // The return value tells whether any move was found, not whether the stored paths could be read;
  // false with an empty list is the normal answer when all folders are in place.
  EXPECT_FALSE(manager_->collectFolderMoves({d}, none));
  EXPECT_TRUE(none.empty());
}

TEST_F(FolderManagerTest, ARelocationCarriesOutExactlyTheMovesItsQuestionFound) {
  const std::u16string a = u"A", c = u"C", d = u"D";
  addCloudWithTree(a, u"A", home() / "away" / "Tessary Files (A)");
  addCloud(d, u"D", home() / "Tessary Files (D)");
  // Besides answering, this call keeps the moves it found, and relocateFoundFolders later works
  // from that list without looking again. The two calls therefore belong together in this order.
  ASSERT_TRUE(manager_->needsFolderRelocation({a, d}));
  // A folder out of place since the question is not moved by its answer.
  addCloudWithTree(c, u"C", home() / "away" / "Tessary Files (C)");
  ASSERT_TRUE(manager_->relocateFoundFolders());
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (A)"), sampleTree("A")));
  EXPECT_TRUE(sameTree(readTree(home() / "away" / "Tessary Files (C)"), sampleTree("C")));
  // The found moves are used up: a second relocation moves nothing.
  ASSERT_TRUE(manager_->relocateFoundFolders());
  EXPECT_TRUE(fs::exists(home() / "away" / "Tessary Files (C)"));

  // Acme-style names play no part here: A now lies in the home next to D, so the same question
  // that was true before the relocation is false after it. Asking again with C included finds the
  // one folder still away.
  EXPECT_FALSE(manager_->needsFolderRelocation({a, d}));
  ASSERT_TRUE(manager_->needsFolderRelocation({a, c, d}));
  ASSERT_TRUE(manager_->relocateFoundFolders());
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (C)"), sampleTree("C")));
  EXPECT_EQ(storedPath(c), u16(home() / "Tessary Files (C)"));
}

TEST_F(FolderManagerTest, AMoveWithinOneFileSystemRenamesAndRecordsTheNewPlace) {
  addCloudWithTree(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  const std::string acme = utf8(kAcme);
  // The move names the folder to move into, and "new" does not exist yet, so the move has to
  // create it. The sync folder keeps its own name below it.
  ASSERT_TRUE(manager_->moveSyncFolders({{kAcme, u16(home() / "new")}}, CustomLocations::kUpdate));
  EXPECT_TRUE(sameTree(readTree(home() / "new" / "Tessary Files (Acme)"), sampleTree("Acme")));
  EXPECT_FALSE(fs::exists(home() / "Tessary Files (Acme)"));
  EXPECT_EQ(storedPath(kAcme), u16(home() / "new" / "Tessary Files (Acme)"));
  std::u16string custom;
  ASSERT_EQ(store_->getCustomFolderPathForCloudId(kAcme, custom), StoreRead::kFound);
  // What is stored as custom is the containing folder, the same form a move takes, while the sync
  // folder path read above includes the folder's own name.
  EXPECT_EQ(custom, u16(home() / "new"));
  // The new path is recorded before the favorites change, and the old favorite is taken away
  // before the new one is made.
  EXPECT_EQ(ports_->take(), paused({"record " + acme + " ~/new/Tessary Files (Acme)",
                                    "destroyFavorite ~/Tessary Files (Acme) " + acme,
                                    "createFavorite ~/new/Tessary Files (Acme) " + acme}));
  // No wait was noted, so the rename went through at the first try and no copy was needed.
  EXPECT_TRUE(sleeps().empty());
  EXPECT_TRUE(logged(u"Successfully moved sync folder from " +
                     u16(home() / "Tessary Files (Acme)") + u" to " + u16(home() / "new") + u" "));

  // Back to the profile folder: no custom location is kept for it.
  ASSERT_TRUE(manager_->moveSyncFolders({{kAcme, u16(home())}}, CustomLocations::kUpdate));
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (Acme)"), sampleTree("Acme")));
  EXPECT_EQ(store_->getCustomFolderPathForCloudId(kAcme, custom), StoreRead::kNone);
  // Drops the calls of the move back home, so that the next check sees those of the last move
  // alone.
  ports_->take();

  // Where it already is, nothing moves.
  ASSERT_TRUE(manager_->moveSyncFolders({{kAcme, u16(home())}}, CustomLocations::kUpdate));
  // Sign-out and quitting are paused even when it turns out that nothing has to move, but no
  // record and no favorite is touched.
  EXPECT_EQ(ports_->take(), paused({}));
  EXPECT_TRUE(logged(u"TYF folder for cloudID: " + std::u16string(kAcme) +
                     u" already existing at path: " + u16(home() / "Tessary Files (Acme)") + u" "));
}

TEST_F(FolderManagerTest, AMoveAcrossFileSystemsCopiesAndDeletesWhileAProcessHoldsAFile) {
  const fs::path other = home() / "other-fs";
  if (!mountTmpfs(other, "8m")) GTEST_SKIP() << "cannot mount a tmpfs: " << mountRefusal();
  addCloudWithTree(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  // A separate process keeps this file of the tree open during the move. The move must log the
  // file as locked and still go through, as Linux lets a file be deleted while it is open.
  FileHolder holder(home() / "Tessary Files (Acme)" / "docs" / "b.bin");
  ASSERT_TRUE(holder.running());

  ASSERT_TRUE(manager_->moveSyncFolders({{kAcme, u16(other)}}, CustomLocations::kUpdate));
  EXPECT_TRUE(sameTree(readTree(other / "Tessary Files (Acme)"), sampleTree("Acme")));
  EXPECT_FALSE(fs::exists(home() / "Tessary Files (Acme)"));
  EXPECT_EQ(storedPath(kAcme), u16(other / "Tessary Files (Acme)"));
  // A rename cannot cross file systems, so it fails, is retried once after the delay, and then
  // gives way to copying. Exactly one wait is expected; the sleep hook notes it, so the test does
  // not lose that time.
  EXPECT_EQ(sleeps(), std::vector<Milliseconds>{kRenameRetryDelay});
  EXPECT_TRUE(logged(u"The fileName : " + u16(home() / "Tessary Files (Acme)" / "docs" / "b.bin") +
                     u" is locked by the process : "));
  const Calls calls = ports_->take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "cleanUpFailed ~/Tessary Files (Acme)"), 0);
}

TEST_F(FolderManagerTest, AnOccupiedTargetIsMovedAsideNeverMergedInto) {
  struct Case {
    std::u16string cloudId;
    std::string cloudName;
    bool ownedByAnotherUser;
    std::string occupantMovedTo;
  };
  // A folder that no user owns is kept under its name with "(archived) (1)" added. One that
  // belongs to another user gets that user's email in front and an ending for the account type,
  // here "(enterprise)" for type2.
  const Case cases[] = {
      {kAcme, "Acme", false, "Tessary Files (Acme) (archived) (1)"},
      {kBeta, "Beta", true, "ann@example.com Tessary Files (Beta) (enterprise)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ownedByAnotherUser ? "another user's folder" : "a folder no user owns");
    const std::string folderName = "Tessary Files (" + c.cloudName + ")";
    // Each case has folders of its own, so the second starts with nothing left over from the first
    // in its way.
    const fs::path from = home() / ("from " + c.cloudName);
    const fs::path to = home() / ("to " + c.cloudName);
    addCloudWithTree(c.cloudId, standin::fromUtf8(c.cloudName), from / folderName);
    writeTree(to / folderName, sampleTree("occupant"));
    // A row in the other user's tables is all that separates the two cases; the tree on disk is
    // the same in both.
    if (c.ownedByAnotherUser)
      addOtherUser("ann", "ann@example.com", "type2", "cloud", to / folderName);

    ASSERT_TRUE(manager_->moveSyncFolders({{c.cloudId, u16(to)}}, CustomLocations::kUpdate));
    EXPECT_TRUE(sameTree(readTree(to / folderName), sampleTree(c.cloudName)));
    EXPECT_TRUE(sameTree(readTree(to / c.occupantMovedTo), sampleTree("occupant")));
    EXPECT_FALSE(fs::exists(from / folderName));
    EXPECT_EQ(storedPath(c.cloudId), u16(to / folderName));
    if (c.ownedByAnotherUser) {
      // The other user's stored path has to follow the folder to its new name, or that user's
      // cloud would point at the tree that has just been moved in.
      EXPECT_EQ(folderOf("ann_cloud"), (to / c.occupantMovedTo).string());
    }
  }
}

TEST_F(FolderManagerTest, ACopyThatFailsHalfWayLeavesTheSourceAndRemovesOnlyWhatItMade) {
  struct Case {
    const char* name;
    std::string tmpfsSize;
    bool fifoInSource;
  };
  // The sample tree has a 70 kB file: it cannot fit a 48 kB file system.
  const Case cases[] = {{"a file that cannot be copied", "8m", true},
                        {"a full file system", "48k", false}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path other = home() / ("other" + std::to_string(round));
    if (!mountTmpfs(other, c.tmpfsSize)) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << mountRefusal();
    }
    // Chosen before the next line raises round, so round 0 uses kAcme and round 1 uses kBeta, each
    // with a folder and a mount of its own.
    const std::u16string cloudId = round == 0 ? kAcme : kBeta;
    const fs::path source = home() / ("Tessary Files (" + std::to_string(round++) + ")");
    addCloudWithTree(cloudId, u"Acme", source);
    if (c.fifoInSource) {
      // A named pipe has no content that could be copied as a file, so the copy has to give up at
      // this point, inside docs.
      ASSERT_EQ(mkfifo((source / "docs" / "pipe").c_str(), 0600), 0);
    }
    const Tree before = readTree(source);
    // Something that was on the target before the move, so that the clean-up can be seen to remove
    // no more than the copy made.
    writeFile(other / "keep.txt", "kept");

    // Neither "not" nor "yet" exists, so the copy has to create two levels above the sync folder,
    // and after the failure both must be gone again.
    EXPECT_FALSE(manager_->moveSyncFolders({{cloudId, u16(other / "not" / "yet")}},
                                           CustomLocations::kUpdate));
    EXPECT_TRUE(sameTree(readTree(source), before));
    // The folders the copy made are gone; what was there before stays.
    EXPECT_TRUE(sameTree(readTree(other), Tree{{"keep.txt", "kept"}}));
    EXPECT_EQ(storedPath(cloudId), u16(source));
    // In the second round the set holds kBeta alone: the failure of the first round, kAcme, is not
    // carried over into the next call.
    EXPECT_EQ(manager_->failedMoves(), std::set<std::u16string>{cloudId});
    const Calls calls = ports_->take();
    EXPECT_EQ(calls.front(), "disableSignOut");
    EXPECT_EQ(calls.back(), "enableQuit");
    // Just the pause and its end: a failed move records no path and leaves the favorites as they
    // were.
    EXPECT_EQ(calls.size(), 4u);
  }
}

TEST_F(FolderManagerTest, AWriteRefusedForSizeStopsTheCopyAndTheMoveFailsCleanly) {
  const fs::path other = secondFileSystem(home() / "other-fs");
  if (other.empty()) GTEST_SKIP() << "no second file system: " << mountRefusal();
  const fs::path source = home() / "Tessary Files (Acme)";
  addCloudWithTree(kAcme, u"Acme", source);
  const Tree before = readTree(source);
  writeFile(other / "keep.txt", "kept");

  // A file size limit refuses the sample tree's 70 kB file part-way (EFBIG, as a full disk
  // refuses with ENOSPC); the limit lives only in the child that runs the move.
  const std::string failures = testing::runInChild([&](testing::ChildChecks& checks) {
    // By default this signal ends a process that writes past its limit. When it is ignored, the
    // write fails with EFBIG instead, and the copy can deal with the error.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 64 * 1024 = 65536 bytes, less than the 70 kB file, so the smaller files can be
    // copied and that one breaks off part-way.
    const rlimit limit{64 * 1024, 64 * 1024};
    checks.expect(setrlimit(RLIMIT_FSIZE, &limit) == 0, "the file size limit is set");
    checks.expect(
        !manager_->moveSyncFolders({{kAcme, u16(other / "not" / "yet")}}, CustomLocations::kUpdate),
        "the move fails");
    checks.expect(manager_->failedMoves() == std::set<std::u16string>{kAcme}, "it is reported");
    checks.expect(host_.hasLogContaining(u"LastError: " + standin::fromUtf8(std::to_string(EFBIG))),
                  "the refused copy is logged");
  });
  EXPECT_EQ(failures, "");
  EXPECT_TRUE(sameTree(readTree(source), before));
  EXPECT_TRUE(sameTree(readTree(other), Tree{{"keep.txt", "kept"}}));
  EXPECT_EQ(storedPath(kAcme), u16(source));
}

// Holds the first open of one file until an action has run, as if another program acted at that
// very moment: a fanotify permission event keeps the opener waiting until it is answered.
class OnFirstOpen {
 public:
  // Asks for a permission event on each open of the file and starts a thread that answers. The
  // watch is in place before the constructor returns, so no later open is missed. If the system
  // refuses, as it does without the needed privilege, no thread is started, watching() is false
  // and refusal() has the reason.
  OnFirstOpen(const fs::path& file, std::function<void()> action) : action_(std::move(action)) {
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0) {
      refusal_ = strerror(errno);
      return;
    }
    watcher_ = std::thread([this] { answerEvents(); });
  }
  // The order matters: the thread is told to stop and joined before the descriptor is closed, so
  // it never polls or reads a closed one. Joining takes up to one poll timeout of 20 ms, or as
  // long as an action that is still running.
  ~OnFirstOpen() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    if (fd_ >= 0) ::close(fd_);  // whatever is still pending is allowed
  }
  bool watching() const { return watcher_.joinable(); }
  const std::string& refusal() const { return refusal_; }
  bool acted() const { return acted_.load(); }

 private:
  // Runs on the watcher thread and answers each open with "allow", running the action before the
  // first answer. The action must not open the watched file itself: this thread would be waiting
  // for an answer that it alone can give.
  void answerEvents() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      // The short timeout lets the loop look at stop_ again even if nobody opens the file. A
      // timeout and a failed poll are treated alike: nothing is read and the loop goes round.
      if (poll(&ready, 1, 20) <= 0) continue;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      // One read can return several events of varying length, so the macros step through them. If
      // the read fails, got is negative, FAN_EVENT_OK is false at once and no event is touched.
      for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        // The flag is set in the same step that tests it, so the action runs for the first event
        // and not again. It runs before the answer is written, while the opener is still held in
        // its open call.
        if (!acted_.exchange(true)) action_();
        const fanotify_response allow{event->fd, FAN_ALLOW};
        if (::write(fd_, &allow, sizeof allow) < 0) refusal_ = strerror(errno);
        // Each event brings a descriptor of its own for the opened file. It names the event in the
        // answer above, so it can be closed only after that, and closing it keeps descriptors from
        // piling up.
        if (event->fd >= 0) ::close(event->fd);
      }
    }
  }

  std::function<void()> action_;
  int fd_ = -1;
  std::string refusal_;
  std::atomic<bool> stop_{false};
  // Set on the watcher thread and read by the test, hence atomic. It turns true just before the
  // action starts.
  std::atomic<bool> acted_{false};
  std::thread watcher_;
};

TEST_F(FolderManagerTest, AFolderThatVanishesDuringTheCopyFailsTheMoveAndLosesNoFile) {
  struct Case {
    const char* name;
    bool sourcePartVanishes;  // else the folder being copied into vanishes
  };
  const Case cases[] = {{"a folder of the source is deleted", true},
                        {"the new folder is deleted", false}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path other = secondFileSystem(home() / ("other" + std::to_string(round)));
    if (other.empty()) GTEST_SKIP() << "no second file system: " << mountRefusal();
    const std::u16string cloudId = round == 0 ? kAcme : kBeta;
    const std::string cloudName = round++ == 0 ? "Acme" : "Beta";
    // The source is named "old Acme" while the target below is "Tessary Files (Acme)": a move
    // names the new folder after the cloud, not after the folder it comes from.
    const fs::path source = home() / ("old " + cloudName);
    addCloudWithTree(cloudId, standin::fromUtf8(cloudName), source);
    const fs::path target = other / "not" / "yet" / ("Tessary Files (" + cloudName + ")");
    writeFile(other / "keep.txt", "kept");
    // Read before the watch is set up, because readTree opens docs/b.bin too and would set off the
    // action before the move has begun.
    Tree expected = readTree(source);
    if (c.sourcePartVanishes)
      std::erase_if(expected, [](auto& e) { return e.first.starts_with("docs"); });

    // The copy opens docs/b.bin while docs/deep is still to be listed: removing docs then leaves
    // a folder the copy cannot list; removing the new folder leaves nowhere to write b.bin.
    OnFirstOpen vanish(source / "docs" / "b.bin",
                       [&] { fs::remove_all(c.sourcePartVanishes ? source / "docs" : target); });
    if (!vanish.watching()) GTEST_SKIP() << "cannot watch opens: " << vanish.refusal();
    const bool moved =
        manager_->moveSyncFolders({{cloudId, u16(other / "not" / "yet")}}, CustomLocations::kKeep);
    // Without this check the test could pass for the wrong reason, with a move that failed before
    // anything had vanished.
    ASSERT_TRUE(vanish.acted());
    EXPECT_FALSE(moved);
    EXPECT_EQ(manager_->failedMoves(), std::set<std::u16string>{cloudId});
    // Every file the other program left is where it was; nothing of the copy stays.
    EXPECT_TRUE(sameTree(readTree(source), expected));
    EXPECT_TRUE(sameTree(readTree(other), Tree{{"keep.txt", "kept"}}));
    EXPECT_EQ(storedPath(cloudId), u16(source));
  }
}

TEST_F(FolderManagerTest, AnOldFolderThatCannotBeRemovedAfterItsCopyIsReported) {
  const fs::path other = home() / "other-fs";
  const fs::path source = home() / "Tessary Files (Acme)";
  addCloudWithTree(kAcme, u"Acme", source);
  // A mount point inside the folder: its content can be copied and deleted, the point itself not.
  if (!mountTmpfs(other, "8m") || !mountTmpfs(source / "docs" / "mounted", "1m")) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << mountRefusal();
  }
  writeFile(source / "docs" / "mounted" / "inner.txt", "inner");
  // Taken after inner.txt is written, so the comparison also covers the content of the inner
  // mount, which must be copied along with the rest.
  const Tree before = readTree(source);

  // The move counts as done once the copy is complete and recorded; an old folder that stays
  // behind is reported to the user but does not turn the result into a failure.
  ASSERT_TRUE(manager_->moveSyncFolders({{kAcme, u16(other)}}, CustomLocations::kUpdate));
  EXPECT_TRUE(sameTree(readTree(other / "Tessary Files (Acme)"), before));
  EXPECT_EQ(storedPath(kAcme), u16(other / "Tessary Files (Acme)"));
  // Index 2 from the end is the third-last call. The last two are enableSignOut and enableQuit, so
  // the report comes while the pause is still on.
  EXPECT_EQ(ports_->take().rbegin()[2], "cleanUpFailed ~/Tessary Files (Acme)");
}

TEST_F(FolderManagerTest, NoFolderMovesIntoItselfOrAroundAnotherCloudsFolder) {
  addCloudWithTree(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  addCloudWithTree(kBeta, u"Beta", home() / "Tessary Files (Beta)");
  // Acme is sent into Beta's folder and Beta into its own. Both are refused in the same call, so
  // one refusal does not keep the other cloud from being looked at and listed as failed.
  EXPECT_FALSE(manager_->moveSyncFolders({{kAcme, u16(home() / "Tessary Files (Beta)" / "in")},
                                          {kBeta, u16(home() / "Tessary Files (Beta)" / "sub")}},
                                         CustomLocations::kKeep));
  EXPECT_EQ(manager_->failedMoves(), (std::set<std::u16string>{kAcme, kBeta}));
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (Acme)"), sampleTree("Acme")));
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (Beta)"), sampleTree("Beta")));
  EXPECT_EQ(storedPath(kAcme), u16(home() / "Tessary Files (Acme)"));
  EXPECT_EQ(storedPath(kBeta), u16(home() / "Tessary Files (Beta)"));
}

TEST_F(FolderManagerTest, EnsureSyncFolderCreatesAMissingFolderWithItsFavorite) {
  std::u16string path;
  EXPECT_FALSE(manager_->ensureSyncFolder(kAcme, path));  // no record
  EXPECT_FALSE(manager_->ensureSyncFolder(u"", path));
  // Stores the path without making the folder, and "deep" does not exist either, so the call below
  // has to create both levels.
  addCloud(kAcme, u"Acme", home() / "deep" / "Tessary Files (Acme)");
  const std::string acme = utf8(kAcme);

  ASSERT_TRUE(manager_->ensureSyncFolder(kAcme, path));
  EXPECT_EQ(path, u16(home() / "deep" / "Tessary Files (Acme)"));
  EXPECT_TRUE(fs::is_directory(home() / "deep" / "Tessary Files (Acme)"));
  // A newly made folder gets its favorite first and is then recorded. On the second call the
  // folder is already there, so the path is recorded again but no second favorite is made.
  EXPECT_EQ(ports_->take(), (Calls{"createFavorite ~/deep/Tessary Files (Acme) " + acme,
                                   "record " + acme + " ~/deep/Tessary Files (Acme)"}));
  ASSERT_TRUE(manager_->ensureSyncFolder(kAcme, path));
  EXPECT_EQ(ports_->take(), Calls{"record " + acme + " ~/deep/Tessary Files (Acme)"});

  // fs::remove deletes a directory only when it is empty, which it is here as nothing was written
  // into it. A file under the same name must not pass for the sync folder.
  fs::remove(home() / "deep" / "Tessary Files (Acme)");
  writeFile(home() / "deep" / "Tessary Files (Acme)", "a file in its place");
  EXPECT_FALSE(manager_->ensureSyncFolder(kAcme, path));
}

TEST_F(FolderManagerTest, SignOutHidesTheFoldersAndRemovesTheirFavorites) {
  addCloudWithTree(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  addCloudWithTree(kBeta, u"Beta", home() / "Tessary Files (Beta)");
  // A cloud without a record is passed over and does not spoil the result. A recorded cloud whose
  // folder is gone is different: the last call of this test returns false for it.
  ASSERT_TRUE(manager_->hideSyncFolders({kAcme, kBeta, u"no record"}));
  EXPECT_EQ(hiddenList(home()), "Tessary Files (Acme)\nTessary Files (Beta)\n");
  EXPECT_EQ(ports_->take(), (Calls{"destroyFavorite ~/Tessary Files (Acme) " + utf8(kAcme),
                                   "destroyFavorite ~/Tessary Files (Beta) " + utf8(kBeta)}));
  fs::remove_all(home() / "Tessary Files (Beta)");
  EXPECT_FALSE(manager_->hideSyncFolders({kBeta}));
}

TEST_F(FolderManagerTest, UnboundPortsLeaveTheFolderWorkDoneAndSayEachSkipOnce) {
  HostCallbacks callbacks;
  callbacks.store(host_.table());
  // A set of links with nothing bound and its own manager, as the one from SetUp has all its
  // ports. The callbacks are passed in so that the skipped calls can be logged and counted below.
  FolderLinks unbound(&callbacks);
  FolderManager manager(*store_, unbound, &callbacks, StoreAnalytics::none());
  addCloudWithTree(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  ASSERT_TRUE(manager.moveSyncFolders({{kAcme, u16(home() / "a")}}, CustomLocations::kKeep));
  // The second move calls the same unbound ports again, which is what shows that a skip is logged
  // once and not once per call.
  ASSERT_TRUE(manager.moveSyncFolders({{kAcme, u16(home() / "b")}}, CustomLocations::kKeep));
  EXPECT_TRUE(sameTree(readTree(home() / "b" / "Tessary Files (Acme)"), sampleTree("Acme")));
  EXPECT_EQ(storedPath(kAcme), u16(home() / "b" / "Tessary Files (Acme)"));
  for (const char16_t* operation : {u"disableSignOut", u"enableQuit", u"createFavorite"}) {
    SCOPED_TRACE(utf8(operation));
    size_t lines = 0;
    for (const auto& entry : host_.logs()) {
      // find() == 0 means the line starts with this text; the comparison adds 1 for such a line
      // and 0 for any other.
      lines += entry.line.find(u"Not bound yet, skipped: " + std::u16string(operation) +
                               u" for cloudId") == 0;
    }
    EXPECT_EQ(lines, 1u);
  }
}

TEST_F(FolderManagerTest, OpeningStaysInsideTheCloudsFolder) {
  // The opener is waited for in real time, so its record is written when the call returns.
  Clock::setSleepHookForTesting(nullptr);
  const fs::path record = home() / "opened";
  const fs::path script = home() / "opener.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  setenv("FILESPANEL_OPENER", script.c_str(), 1);
  // Links in the temp home's own path are resolved first, so the expected strings match the path
  // handed to the opener even where the temp folder is reached through a link. The home is
  // resolved alone because the sync folder does not exist yet, and canonical needs a path that
  // does.
  const fs::path folder = fs::canonical(home()) / "Tessary Files (Acme)";
  addCloudWithTree(kAcme, u"Acme", folder);
  fs::create_directories(home() / "outside");
  // A link that lies inside the sync folder but leads out of it. Its path looks harmless as text,
  // so refusing "out" and "out/x" takes a look at where the link goes.
  fs::create_directory_symlink(home() / "outside", folder / "out");

  struct Case {
    std::u16string relative;
    std::string opened;  // empty: refused
  };
  // A file is opened by way of the folder that contains it, so docs/b.bin gives docs, and a path
  // with ".." is fine as long as it ends up inside. The last entry has a NUL after "docs"; the
  // length 11 (4 + 1 + 6) keeps the part behind it, which a plain literal would lose.
  const Case cases[] = {
      {u"", folder.string()},
      {u"docs", (folder / "docs").string()},
      {u"docs/b.bin", (folder / "docs").string()},
      {u"docs/../docs/deep/c.txt", (folder / "docs" / "deep").string()},
      {u"../outside", ""},
      {u"docs/../../outside", ""},
      {u"/etc", ""},
      {u"out", ""},
      {u"out/x", ""},
      {std::u16string(u"docs\0/../..", 11), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.relative));
    // Starts each case without a record, so an empty read means that the opener did not run in
    // this case rather than that an earlier line was left.
    fs::remove(record);
    EXPECT_EQ(manager_->openPathInSyncFolder(kAcme, c.relative), !c.opened.empty());
    EXPECT_EQ(readFile(record), c.opened.empty() ? "" : c.opened + "\n");
  }
  EXPECT_TRUE(
      logged(u"Refused to open '../outside' as it is not inside the sync folder of "
             u"cloudID : " +
             std::u16string(kAcme)));
  // The recent files name their paths in full: only one below the folder is inside it.
  const Case shown[] = {
      {u16(folder / "docs" / "b.bin"), (folder / "docs").string()},
      {u"docs/b.bin", (folder / "docs").string()},
      {u16(folder) + u"x/docs", ""},
      {u16(home() / "outside"), ""},
      {u16(folder / "out" / "x"), ""},
  };
  for (const Case& c : shown) {
    SCOPED_TRACE(utf8(c.relative));
    fs::remove(record);
    // Unlike the cases above, a full path is accepted here if it lies below the folder. Adding
    // "x/docs" to the folder's path gives a neighbour, "Tessary Files (Acme)x", which begins with
    // the same text but is not inside, so comparing prefixes alone would not do.
    EXPECT_EQ(manager_->showPathInSyncFolder(kAcme, c.relative), !c.opened.empty());
    EXPECT_EQ(readFile(record), c.opened.empty() ? "" : c.opened + "\n");
  }
  fs::remove(record);
  EXPECT_TRUE(manager_->openSyncFolder(kAcme));
  EXPECT_EQ(readFile(record), folder.string() + "\n");
  // This cloud has no record in the test, so there is no folder to open and the call fails.
  EXPECT_FALSE(manager_->openSyncFolder(kBeta));
}

}  // namespace
}  // namespace filespanel
