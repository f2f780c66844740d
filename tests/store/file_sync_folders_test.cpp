// The store's compound folder operations on real trees: freeing a path, provisioning clouds,
// following a cloud's new name and the public cloud's new bucket. After each, every file is byte
// for byte where the store says its folder is, or where it was.
#include "folder_fixture.h"
#include "store/sync_folder_names.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using testing::FolderTest;
using testing::RawDb;
using testing::readFile;
using testing::readTree;
using testing::sameTree;
using testing::sampleTree;
using testing::u16;
using testing::utf8;
using testing::writeTree;

// Runs the store's folder operations against real directories in a test home, with the current
// user recorded as "me". Tests put database rows and sample trees in place, call a store
// operation, then compare what lies on disk with the path the store records. The label passed to
// sampleTree marks whose files a tree holds, so its contents show which folder ended up under a
// name. Rows are read back through the store's getters or directly from its file.
class FileSyncFoldersTest : public FolderTest {
 protected:
  // Keeps order and repeats, so comparing the result with an exact list also catches a name
  // written twice.
  std::vector<std::string> hiddenNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::istringstream lines(readFile(folder / ".hidden"));
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    return names;
  }
};

TEST_F(FileSyncFoldersTest, APathNoUserOwnsIsFreeOnlyWhenNothingIsThere) {
  const fs::path path = home() / "Tessary Files";
  // With nothing at the path there is nothing to move, and the call succeeds. Once a tree lies
  // there that no record claims, it must fail and leave the files alone.
  EXPECT_TRUE(store_->makeRoomForSyncFolder(u16(path), OwnerCheck::kCheckCurrentUser));
  writeTree(path, sampleTree("stray"));
  EXPECT_FALSE(store_->makeRoomForSyncFolder(u16(path), OwnerCheck::kCheckCurrentUser));
  EXPECT_TRUE(sameTree(readTree(path), sampleTree("stray")));
}

TEST_F(FileSyncFoldersTest, AnotherUsersFolderIsRenamedAfterItsOwnerAndItsRecordFollows) {
  struct Case {
    const char* name;
    std::string accountType, expectedName;
    bool nameTaken;
  };
  // type1 gives the plain "<email> Tessary Files" and type3 adds "(enterprise)". In the third case
  // the plain name is occupied, so a numbered archive suffix is added and the two trees are not
  // merged.
  const Case cases[] = {
      {"personal account", "type1", "ann@example.com Tessary Files", false},
      {"enterprise account", "type3", "ann@example.com Tessary Files (enterprise)", false},
      {"name already taken", "type1", "ann@example.com Tessary Files (archived) (1)", true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own parent folder. The email is the same in all three, so in a shared
    // parent the folder renamed in round 1 would still be there when round 3 writes its "taken"
    // tree under that name.
    const fs::path parent = home() / ("round" + std::to_string(++round));
    const fs::path path = parent / "Tessary Files";
    const std::string user = "ann" + std::to_string(round);
    addOtherUser(user, "ann@example.com", c.accountType, "cloud", path);
    writeTree(path, sampleTree("ann"));
    if (c.nameTaken) writeTree(parent / "ann@example.com Tessary Files", sampleTree("taken"));

    ASSERT_TRUE(store_->makeRoomForSyncFolder(u16(path), OwnerCheck::kCheckCurrentUser));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(sameTree(readTree(parent / c.expectedName), sampleTree("ann")));
    // Disk and record must move together: in round 1 bucket ann1_cloud has to name the renamed
    // folder inside round1. A record left at the old path would still claim the place just freed.
    EXPECT_EQ(folderOf(user + "_cloud"), (parent / c.expectedName).string());
    if (c.nameTaken) {
      EXPECT_TRUE(
          sameTree(readTree(parent / "ann@example.com Tessary Files"), sampleTree("taken")));
    }
  }
}

TEST_F(FileSyncFoldersTest, AnotherUsersMissingFolderIsMadeAndHiddenUnderItsNewName) {
  // No tree is written, so ann's record names a folder that is not on disk. There is nothing to
  // rename, yet the record's new path must exist afterwards.
  const fs::path path = home() / "Tessary Files";
  addOtherUser("ann", "ann@example.com", "type1", "cloud", path);
  ASSERT_TRUE(store_->makeRoomForSyncFolder(u16(path), OwnerCheck::kCheckCurrentUser));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory(home() / "ann@example.com Tessary Files"));
  EXPECT_EQ(folderOf("ann_cloud"), (home() / "ann@example.com Tessary Files").string());
  // The freed name stays visible for the folder that is to take it.
  EXPECT_EQ(hiddenNames(home()), std::vector<std::string>{"ann@example.com Tessary Files"});
}

TEST_F(FileSyncFoldersTest, TheCurrentUsersFolderKeepsOrTakesItsCloudsName) {
  ASSERT_TRUE(store_->addNewRecordInUsersTable());
  const fs::path right = home() / "Tessary Files (Acme)";
  addCloud(kAcme, u"Acme", right);
  writeTree(right, sampleTree("acme"));
  // True does not promise an empty path. This folder is the current user's and already has the
  // name its cloud calls for, so it stays where it is.
  EXPECT_TRUE(store_->makeRoomForSyncFolder(u16(right), OwnerCheck::kCheckCurrentUser));
  EXPECT_TRUE(sameTree(readTree(right), sampleTree("acme")));

  // A folder still carrying the cloud's former name takes the current one.
  const fs::path old = home() / "Tessary Files (Beta Old)";
  addCloud(kBeta, u"Beta", old);
  writeTree(old, sampleTree("beta"));
  ASSERT_TRUE(store_->makeRoomForSyncFolder(u16(old), OwnerCheck::kCheckCurrentUser));
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (Beta)"), sampleTree("beta")));
  EXPECT_EQ(storedPath(kBeta), u16(home() / "Tessary Files (Beta)"));

  // Without the check even the current user's folder is moved aside.
  ASSERT_TRUE(store_->makeRoomForSyncFolder(u16(right), OwnerCheck::kAnyOwner));
  // kAnyOwner drops the exemption the same folder enjoyed above: it gets the email prefix just as
  // another user's would, and its record follows.
  EXPECT_TRUE(
      sameTree(readTree(home() / "me@example.com Tessary Files (Acme)"), sampleTree("acme")));
  EXPECT_EQ(storedPath(kAcme), u16(home() / "me@example.com Tessary Files (Acme)"));
}

TEST_F(FileSyncFoldersTest, NewCloudsGetTheirBucketsAndTheDefaultFolder) {
  // The explicit path is taken as given. Its parent, home/custom, then serves as the location for
  // Beta, which comes with an empty path.
  ASSERT_TRUE(
      store_->addNewCloudRecord(kAcme, u"Acme", u16(home() / "custom" / "Acme here"), u"on"));
  ASSERT_TRUE(store_->addNewCloudRecord(kPublicCloudId, u"Tessary", u"", u"off"));
  ASSERT_TRUE(store_->addNewCloudRecord(kBeta, u"Beta", u"", u"off"));
  EXPECT_FALSE(store_->addNewCloudRecord(u"", u"Nameless", u"", u"off"));

  RawDb raw(storeFile());
  // Values come back as one flat list, four per row, so sorting by name fixes the expected order.
  // Acme and Beta get "me_" plus the cloud id as bucket, the public cloud the placeholder "x", and
  // the refused nameless id has no row.
  EXPECT_EQ(raw.query("SELECT cloud_id, bucket_id, cloud_name, sync_status FROM "
                      "user_bucket_mapping WHERE user_id='me' ORDER BY cloud_name"),
            (std::vector<std::string>{utf8(kAcme), "me_" + utf8(kAcme), "Acme", "on", utf8(kBeta),
                                      "me_" + utf8(kBeta), "Beta", "off", utf8(kPublicCloudId), "x",
                                      "Tessary", "off"}));
  // The public cloud's folder row waits for its real bucket; the default location is the one of
  // the user's first folder.
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders WHERE bucket_id='x'"), "0");
  EXPECT_EQ(storedPath(kBeta), u16(home() / "custom" / "Tessary Files (Beta)"));
  // Nothing is created on disk until the sync engine asks for the folder.
  EXPECT_FALSE(fs::exists(home() / "custom"));
}

TEST_F(FileSyncFoldersTest, EveryCloudGetsAFolderOfItsOwnWhateverItsName) {
  // Names chosen to collide or escape: C1 and C2 are equal, C3 and C4 become equal once "/" turns
  // into "_", C5 would climb out of the home folder, C6 shares the public cloud's name, and the
  // last has a slash in its id and no name at all.
  const std::pair<std::u16string, std::u16string> clouds[] = {{u"C1", u"Acme"},
                                                              {u"C2", u"Acme"},
                                                              {u"C3", u"A/B"},
                                                              {u"C4", u"A_B"},
                                                              {u"C5", u"../.."},
                                                              {u"C6", u"Tessary"},
                                                              {kPublicCloudId, u"Tessary"},
                                                              {u"C/7", u""}};
  for (const auto& [cloudId, name] : clouds) {
    ASSERT_TRUE(store_->addNewCloudRecord(cloudId, name, u"", u"off")) << utf8(cloudId);
  }
  ASSERT_TRUE(store_->updateBucketIdForCurrentUser(u""));  // gives the public cloud its folder
  std::map<std::u16string, std::u16string> folders;
  ASSERT_EQ(store_->getSyncFoldersForCurrentUser(folders), StoreRead::kFound);
  // Catches a cloud left without a folder before the operator[] lookups below, which would quietly
  // add an empty path for a missing id.
  ASSERT_EQ(folders.size(), std::size(clouds));
  std::set<std::u16string> distinct;
  for (const auto& [cloudId, path] : folders) {
    SCOPED_TRACE(utf8(cloudId) + " at " + utf8(path));
    // Each is a folder of its own, directly inside the home folder.
    EXPECT_EQ(fs::path(utf8(path)).parent_path(), home());
    EXPECT_TRUE(distinct.insert(path).second);
  }
  // The public cloud gets the bare folder name, while C6, also called Tessary, takes the bracketed
  // form.
  EXPECT_EQ(folders[kPublicCloudId], u16(home() / "Tessary Files"));
  EXPECT_EQ(folders[u"C6"], u16(home() / "Tessary Files (Tessary)"));
  EXPECT_EQ(folders[u"C5"], u16(home() / "Tessary Files (.._..)"));
}

TEST_F(FileSyncFoldersTest, AStrayFolderInTheWayIsArchivedAndItsStaleRecordsGo) {
  const fs::path path = home() / "Tessary Files (Acme)";
  writeTree(path, sampleTree("stray"));
  // Rows of a user the store no longer knows still name the path.
  RawDb(storeFile())
      .exec(
          "INSERT INTO user_bucket_mapping (cloud_id, user_id, bucket_id) VALUES ('old', 'gone', "
          "'gone_old'); INSERT INTO folders VALUES ('gone_old', '" +
          path.string() + "');");

  // makeRoomForSyncFolder alone refuses an occupied path without an owner, as the first test
  // shows. Adding a cloud goes further: the stray tree is archived and the new cloud gets the
  // path.
  ASSERT_TRUE(store_->addNewCloudRecord(kAcme, u"Acme", u"", u"off"));
  EXPECT_TRUE(
      sameTree(readTree(home() / "Tessary Files (Acme) (archived) (1)"), sampleTree("stray")));
  EXPECT_FALSE(fs::exists(path));
  RawDb raw(storeFile());
  // Both halves of the leftover must go, the folder row and the mapping row. Otherwise two buckets
  // would name the same path.
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders WHERE bucket_id='gone_old'"), "0");
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping WHERE user_id='gone'"), "0");
  EXPECT_EQ(storedPath(kAcme), u16(path));
}

TEST_F(FileSyncFoldersTest, FirstSignInRecordsEveryCloudAndTheUser) {
  ASSERT_EQ(store_->isCurrentUserKnown(), StoreRead::kNone);
  // One call writes the user's row and a record per cloud. With no earlier folder to follow, Acme
  // goes directly into the home folder.
  ASSERT_TRUE(
      store_->updateCurrentUserCloudsData({{kPublicCloudId, u"Tessary"}, {kAcme, u"Acme"}}));
  EXPECT_EQ(store_->isCurrentUserKnown(), StoreRead::kFound);
  EXPECT_EQ(storedPath(kAcme), u16(home() / "Tessary Files (Acme)"));
  std::u16string bucket;
  ASSERT_EQ(store_->getBucketIdForCloudId(kPublicCloudId, bucket), StoreRead::kFound);
  EXPECT_EQ(bucket, u"x");
  EXPECT_TRUE(logged(u"Inside updateCurrentUserCloudsData"));
}

TEST_F(FileSyncFoldersTest, ARenamedCloudTakesItsFolderAlong) {
  ASSERT_TRUE(store_->addNewRecordInUsersTable());
  for (bool strayInTheWay : {false, true}) {
    SCOPED_TRACE(strayInTheWay ? "a stray folder holds the new name" : "the new name is free");
    // The second round uses another cloud, since the first leaves "Tessary Files (Acme Corp)" on
    // disk and in the records.
    const std::u16string cloudId = strayInTheWay ? kBeta : kAcme;
    const std::string name = strayInTheWay ? "Beta" : "Acme";
    const fs::path before = home() / ("Tessary Files (" + name + ")");
    const fs::path after = home() / ("Tessary Files (" + name + " Corp)");
    addCloud(cloudId, standin::fromUtf8(name), before);
    writeTree(before, sampleTree("mine"));
    if (strayInTheWay) writeTree(after, sampleTree("stray"));

    // The cloud already has a record, so the call that adds clouds at first sign-in acts as a
    // rename here: "Tessary Files (Acme)" becomes "Tessary Files (Acme Corp)", and the stored path
    // and name follow.
    ASSERT_TRUE(
        store_->updateCurrentUserCloudsData({{cloudId, standin::fromUtf8(name + " Corp")}}));
    EXPECT_TRUE(sameTree(readTree(after), sampleTree("mine")));
    EXPECT_FALSE(fs::exists(before));
    EXPECT_EQ(storedPath(cloudId), u16(after));
    std::u16string stored;
    ASSERT_EQ(store_->getCloudNameForCloudId(cloudId, stored), StoreRead::kFound);
    EXPECT_EQ(stored, standin::fromUtf8(name + " Corp"));
    if (strayInTheWay) {
      EXPECT_TRUE(sameTree(readTree(after.string() + " (archived) (1)"), sampleTree("stray")));
    }
  }
}

TEST_F(FileSyncFoldersTest, AFolderThatCannotBeRenamedKeepsItsRecord) {
  const fs::path current = home() / "Tessary Files (Acme)";
  // A mount point cannot be renamed (EBUSY), as a folder in use on other systems.
  if (!mountTmpfs(current, "1m")) GTEST_SKIP() << "cannot mount a tmpfs: " << mountRefusal();
  // Written after the mount, because files put there earlier would be hidden beneath it.
  writeTree(current, sampleTree("mine"));
  addCloud(kAcme, u"Acme", current);
  ASSERT_TRUE(store_->addNewRecordInUsersTable());

  // The update still reports success when a folder cannot be moved; the failure shows in the log.
  // The record has to keep the old path, because the files are still there.
  ASSERT_TRUE(store_->updateCurrentUserCloudsData({{kAcme, u"Acme Corp"}}));
  EXPECT_TRUE(
      logged(u"Unable to rename user Tessary folder name for cloudID : " + std::u16string(kAcme)));
  EXPECT_EQ(storedPath(kAcme), u16(current));
  EXPECT_TRUE(sameTree(readTree(current), sampleTree("mine")));
  EXPECT_FALSE(fs::exists(home() / "Tessary Files (Acme Corp)"));
}

TEST_F(FileSyncFoldersTest, ThePublicCloudKeepsThePlaceholderUntilABucketIsReported) {
  EXPECT_TRUE(store_->updateBucketIdForCurrentUser(u"B1"));  // no public row: nothing to do
  ASSERT_TRUE(store_->addNewCloudRecord(kPublicCloudId, u"Tessary", u"", u"off"));
  ASSERT_TRUE(store_->updateBucketIdForCurrentUser(u"B1"));
  // A real bucket id is the reported value, an underscore and the cloud id.
  const std::u16string bucket = u"B1_" + std::u16string(kPublicCloudId);
  std::u16string value;
  ASSERT_EQ(store_->getBucketIdForCloudId(kPublicCloudId, value), StoreRead::kFound);
  EXPECT_EQ(value, bucket);
  ASSERT_EQ(store_->getPathForBucketId(bucket, value), StoreRead::kFound);
  EXPECT_EQ(value, u16(home() / "Tessary Files"));
  EXPECT_TRUE(store_->updateBucketIdForCurrentUser(u"B1"));  // the same bucket again
  // Neither replacing the placeholder nor repeating the same bucket may raise the start and
  // success events that a real change of bucket does.
  EXPECT_TRUE(events().empty());

  // An empty report stands for the user's own bucket.
  store_->setCurrentUser(u"bo@example.com", u"bo", u"type1");
  // The new user needs a public cloud row too: the one added above belongs to "me", and without a
  // row the update has nothing to do.
  ASSERT_TRUE(store_->addNewCloudRecord(kPublicCloudId, u"Tessary", u"", u"off"));
  ASSERT_TRUE(store_->updateBucketIdForCurrentUser(u""));
  ASSERT_EQ(store_->getBucketIdForCloudId(kPublicCloudId, value), StoreRead::kFound);
  EXPECT_EQ(value, u"bo_" + std::u16string(kPublicCloudId));
}

TEST_F(FileSyncFoldersTest, TheFirstBucketsFolderNeverSharesAnotherUsersFolder) {
  // The user's other folders are elsewhere, so the public cloud's record was made for a path
  // there; its first bucket's folder still goes to the profile folder, where another user's is.
  ASSERT_TRUE(store_->addNewCloudRecord(kAcme, u"Acme",
                                        u16(home() / "custom" / "Tessary Files (Acme)"), u"off"));
  ASSERT_TRUE(store_->addNewCloudRecord(kPublicCloudId, u"Tessary", u"", u"off"));
  addOtherUser("ann", "ann@example.com", "type1", "cloud", home() / "Tessary Files");
  writeTree(home() / "Tessary Files", sampleTree("ann"));

  ASSERT_TRUE(store_->updateBucketIdForCurrentUser(u"B1"));
  // The record claims the path, but nothing is created there: ann's tree has moved away and the
  // place stays free.
  EXPECT_EQ(storedPath(kPublicCloudId), u16(home() / "Tessary Files"));
  EXPECT_FALSE(fs::exists(home() / "Tessary Files"));
  EXPECT_TRUE(sameTree(readTree(home() / "ann@example.com Tessary Files"), sampleTree("ann")));
  EXPECT_EQ(folderOf("ann_cloud"), (home() / "ann@example.com Tessary Files").string());
}

TEST_F(FileSyncFoldersTest, ANewBucketsFolderMovesWhereThePublicFolderBelongs) {
  const std::u16string oldBucket = u"old_" + std::u16string(kPublicCloudId);
  const std::u16string newBucket = u"new_" + std::u16string(kPublicCloudId);
  const fs::path elsewhere = home() / "elsewhere" / "Tessary Files";
  // The mapping starts on the old bucket, while the new one already has a folder row pointing
  // elsewhere. Reporting "new" must therefore switch the mapping and also move an existing tree.
  ASSERT_TRUE(
      store_->addNewRecordInUserBucketMappingTable(kPublicCloudId, u"Tessary", oldBucket, u"on"));
  ASSERT_TRUE(store_->addNewRecordInBucketTable(newBucket, u16(elsewhere)));
  writeTree(elsewhere, sampleTree("bucket"));
  // Another user's folder holds the target.
  addOtherUser("ann", "ann@example.com", "type2", "cloud", home() / "Tessary Files");
  writeTree(home() / "Tessary Files", sampleTree("ann"));

  ASSERT_TRUE(store_->updateBucketIdForCurrentUser(u"new"));
  // One call makes two moves, and their order matters: ann's tree has to leave the target before
  // the bucket's tree can take the name.
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files"), sampleTree("bucket")));
  EXPECT_TRUE(
      sameTree(readTree(home() / "ann@example.com Tessary Files (enterprise)"), sampleTree("ann")));
  EXPECT_FALSE(fs::exists(elsewhere));
  std::u16string value;
  ASSERT_EQ(store_->getBucketIdForCloudId(kPublicCloudId, value), StoreRead::kFound);
  EXPECT_EQ(value, newBucket);
  EXPECT_EQ(storedPath(kPublicCloudId), u16(home() / "Tessary Files"));
  // The whole list is compared, so an extra event or a reversed order fails as well.
  EXPECT_EQ(events(), (std::vector<std::string>{"HUBC_USER_UPDATE_BUCKET_START",
                                                "HUBC_USER_UPDATE_BUCKET_SUCCESS"}));
}

}  // namespace
}  // namespace filespanel
