// Record operations on a ready store: values with quotes and "%", missing rows, and the
// not-ready store.
#include "foundation/text_utils.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

using testing::RawDb;
using testing::StoreTest;

// The single quote would end a string literal in SQL put together by concatenation, and %s or %d
// would be taken as a conversion if the value ever became a printf-style format. These constants
// carry both, so a value that comes back unchanged shows that neither happened on the way.
constexpr const char16_t* kCloud = u"C1'%s";
// Has the form user id, underscore, cloud id: "u'1%" + "_" + "C1'%s". The user id must stay equal
// to the one SetUp makes current.
constexpr const char16_t* kBucket = u"u'1%_C1'%s";
constexpr const char16_t* kName = u"Acme's 100% \"cloud\"";
constexpr const char16_t* kPath = u"/home/u'1/Acme's 100%d Files";

// Gives each test a ready store whose current user has one cloud: a mapping row that ties the
// cloud to a bucket, and a folder row that ties the bucket to a path. No users row is written, so
// the user does not count as known until a test adds one.
class RecordsTest : public StoreTest {
 protected:
  void SetUp() override {
    store_ = makeStore();
    ASSERT_TRUE(store_->initDatabase());
    // The arguments are email, user id and account type, in that order. This must come before the
    // mapping row is added, because that row is stored under the current user's id.
    store_->setCurrentUser(u"it's@me.com", u"u'1%", u"type'1");
    ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(kCloud, kName, kBucket, u"off"));
    ASSERT_TRUE(store_->addNewRecordInBucketTable(kBucket, kPath));
  }
  std::unique_ptr<FileSyncDataManager> store_;
};

// Walks one cloud through the getters and setters in sequence. The steps build on each other: each
// expected value is what the last write left, so a step that is moved or removed changes what
// later reads should return.
TEST_F(RecordsTest, HostileNamesAndPathsRoundTripThroughEveryOperation) {
  std::u16string value, other;
  // Resolved in two hops: the mapping row gives the cloud's bucket, then the folder row of that
  // bucket gives the path.
  ASSERT_EQ(store_->getSyncFolderPathForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, kPath);
  ASSERT_EQ(store_->getCloudNameForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, kName);
  // The outputs come in the opposite order to the method's name: the path is filled first, then
  // the cloud name. Both are strings, so swapping them would still compile.
  ASSERT_EQ(store_->getCloudNameAndPathForCloudId(kCloud, value, other), StoreRead::kFound);
  EXPECT_EQ(value, kPath);
  EXPECT_EQ(other, kName);
  ASSERT_EQ(store_->getBucketIdForPath(kPath, value), StoreRead::kFound);
  EXPECT_EQ(value, kBucket);
  ASSERT_EQ(store_->getPathForBucketId(kBucket, value), StoreRead::kFound);
  EXPECT_EQ(value, kPath);
  ASSERT_EQ(store_->getSyncFolderPathForCurrentUser(value), StoreRead::kFound);
  EXPECT_EQ(value, kPath);

  const std::u16string moved = u"/mnt/o'hara/50% off";
  // The three path setters address the folder by cloud, by user and cloud, and by bucket, yet they
  // reach the same folder row. That is why a path set by cloud is read back by bucket here, and
  // the one set by bucket is read back by cloud below.
  ASSERT_TRUE(store_->setSyncFolderPathForCloudId(kCloud, moved));
  ASSERT_EQ(store_->getPathForBucketId(kBucket, value), StoreRead::kFound);
  EXPECT_EQ(value, moved);
  ASSERT_TRUE(store_->setSyncFolderPathForUserIdAndCloudId(u"u'1%", kCloud, kPath));
  ASSERT_TRUE(store_->setPathForBucketId(kBucket, moved + u"/x"));
  ASSERT_EQ(store_->getSyncFolderPathForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, moved + u"/x");

  ASSERT_TRUE(store_->setSyncStatusForCloudId(kCloud, u"paused"));
  ASSERT_EQ(store_->getSyncStatusForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"paused");
  // The same value again writes nothing and still succeeds; a NULL one is replaced.
  ASSERT_TRUE(store_->setSyncStatusForCloudId(kCloud, u"paused"));
  // The change comes from a short-lived second connection, so the store gets no notice of it
  // through its own calls. The next set must still write, although "paused" was the last value
  // this store stored.
  ASSERT_EQ(RawDb(storeFile()).exec("UPDATE user_bucket_mapping SET sync_status = NULL"), "");
  ASSERT_TRUE(store_->setSyncStatusForCloudId(kCloud, u"paused"));
  ASSERT_EQ(store_->getSyncStatusForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"paused");
  ASSERT_TRUE(store_->setCloudNameForCloudId(kCloud, u"New 'name' %%"));
  ASSERT_EQ(store_->getCloudNameForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"New 'name' %%");
  // Nothing has set the favorite so far; "yes" is what a newly added mapping row holds.
  ASSERT_EQ(store_->getFavoriteForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"yes");
  ASSERT_TRUE(store_->setFavoriteForCloudId(kCloud, u"no"));
  ASSERT_EQ(store_->getFavoriteForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"no");
  // Changes the bucket that the mapping row names. The path checks above go through that bucket,
  // so this step has to stay after them.
  ASSERT_TRUE(store_->setBucketIdForUserIdAndCloudID(u"u'1%", kCloud, u"real'bucket"));
  ASSERT_EQ(store_->getBucketIdForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"real'bucket");

  // Everything was committed: a second connection sees it.
  RawDb raw(storeFile());
  // No WHERE is needed, as SetUp's row is the only one in the table.
  EXPECT_EQ(raw.value("SELECT cloud_name FROM user_bucket_mapping"), "New 'name' %%");
  EXPECT_EQ(raw.value("SELECT user_id FROM user_bucket_mapping"), "u'1%");
}

TEST_F(RecordsTest, ManyStatusesAtOnceAsOneByOne) {
  // Another user's row of a cloud, a cloud with no row, a NULL status and a cloud named twice
  // (with a value it already holds between) end as they would one pair at a time; a row that
  // holds its value already is not written.
  std::vector<std::pair<std::u16string, std::u16string>> statuses;
  // Ids run from c'0 to c'49 and all start as "off". Multiples of 3 ask for "on": 0, 3, ... 48,
  // which is 17 clouds; the other 33 ask for the value they were created with.
  for (int i = 0; i < 50; ++i) {
    const std::u16string id = u"c'" + IntToString(i);
    ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(id, u"n", u"b" + id, u"off"));
    statuses.emplace_back(id, i % 3 == 0 ? u"on" : u"off");
  }
  RawDb raw(storeFile());
  // A doubled quote is SQL's escape, so 'c''7' is the cloud c'7, here under a second user. The
  // trigger adds a row to writes for each row an UPDATE touches, even when the value stays the
  // same, so it counts writes and not changes. It is created after the NULL is set, which keeps
  // that update out of the count.
  ASSERT_EQ(raw.exec("INSERT INTO user_bucket_mapping (cloud_id, user_id, sync_status) VALUES "
                     "('c''7', 'other', 'off'); UPDATE user_bucket_mapping SET sync_status = NULL "
                     "WHERE cloud_id = 'c''1'; CREATE TABLE writes (id TEXT); CREATE TRIGGER w "
                     "AFTER UPDATE ON user_bucket_mapping BEGIN INSERT INTO writes VALUES "
                     "(new.cloud_id); END"),
            "");
  statuses.emplace_back(kCloud, u"on");
  statuses.emplace_back(u"no-such-cloud", u"on");
  statuses.emplace_back(kCloud, u"off");
  statuses.emplace_back(kCloud, u"paused");
  ASSERT_TRUE(store_->setSyncStatusesForCloudIds(statuses));
  std::u16string value;
  // The sample takes clouds from both groups, with the one set to NULL (1), the one whose id
  // another user shares (7) and the last one (49, where 49 % 3 = 1 gives "off").
  for (int i : {0, 1, 2, 3, 7, 49}) {
    ASSERT_EQ(store_->getSyncStatusForCloudId(u"c'" + IntToString(i), value), StoreRead::kFound);
    EXPECT_EQ(value, i % 3 == 0 ? u"on" : u"off") << i;
  }
  ASSERT_EQ(store_->getSyncStatusForCloudId(kCloud, value), StoreRead::kFound);
  EXPECT_EQ(value, u"paused");
  // Counts over all users. kCloud passes through "on" but ends as "paused", so it adds nothing to
  // the 17.
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping WHERE sync_status = 'on'"), "17");
  EXPECT_EQ(raw.value("SELECT sync_status FROM user_bucket_mapping WHERE user_id = 'other'"),
            "off");
  // A status for an unknown cloud creates no row, and it did not make the batch above fail either.
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping WHERE cloud_id = 'no-such-cloud'"),
            "0");
  // 17 clouds turned on, the NULL one set, and the cloud named three times written three times.
  EXPECT_EQ(raw.value("SELECT count(*) FROM writes"), "21");
  EXPECT_EQ(raw.exec("DELETE FROM writes"), "");
  // The 50 numbered clouds now hold what the list asks for and are skipped. Only kCloud is written
  // again, since it starts at "paused" and the list takes it through "on" and "off" back to
  // "paused".
  ASSERT_TRUE(store_->setSyncStatusesForCloudIds(statuses));
  EXPECT_EQ(raw.value("SELECT count(*) FROM writes"), "3");  // on, off and paused again
  EXPECT_TRUE(store_->setSyncStatusesForCloudIds({}));

  // A store that cannot read them writes each pair, which fails here too and says so.
  ASSERT_EQ(raw.exec("DROP TRIGGER w; ALTER TABLE user_bucket_mapping RENAME TO gone"), "");
  EXPECT_FALSE(store_->setSyncStatusesForCloudIds(statuses));
  EXPECT_TRUE(logged(u"Not able to insert sync status in local db."));
}

// The paths of all clouds are kept from one read to the next only while nothing could have moved
// one: each write, commit and rollback below must show in the next read.
TEST_F(RecordsTest, AllFolderPathsReadAgainAfterAnythingThatMayChangeThem) {
  using Paths = std::map<std::u16string, std::u16string>;
  // Starts from an empty map on each call, because the store adds to the map it is given and
  // entries of an earlier read would hide a lost one. EXPECT is used since ASSERT returns without
  // a value, which a lambda that returns a map cannot do.
  const auto paths = [this] {
    Paths read;
    EXPECT_TRUE(store_->getSyncFolderPathsForCurrentUser(read));
    return read;
  };
  EXPECT_EQ(paths(), (Paths{{kCloud, kPath}}));
  // These four writes change no path, so the answer must be the same whether or not the store
  // reads the table again.
  ASSERT_TRUE(store_->setSyncStatusForCloudId(kCloud, u"on"));
  ASSERT_TRUE(store_->saveActiveUserId());
  ASSERT_TRUE(store_->setFavoriteForCloudId(kCloud, u"no"));
  ASSERT_TRUE(store_->setCloudNameForCloudId(kCloud, u"renamed"));
  EXPECT_EQ(paths(), (Paths{{kCloud, kPath}}));
  ASSERT_TRUE(store_->setSyncFolderPathForCloudId(kCloud, u"/moved"));
  EXPECT_EQ(paths(), (Paths{{kCloud, u"/moved"}}));
  // Another connection's commit.
  RawDb raw(storeFile());
  // This commit bypasses the store's own setters, so paths kept from the last read can't be
  // trusted on the strength of the store's own writes alone.
  ASSERT_EQ(raw.exec("UPDATE folders SET path = '/elsewhere'"), "");
  EXPECT_EQ(paths(), (Paths{{kCloud, u"/elsewhere"}}));
  // A row seen inside a transaction that is rolled back is gone afterwards.
  {
    // Never committed, so leaving the block rolls it back. The read inside must show the
    // uncommitted c2, and the read after the block must not return what was kept from it.
    FileSyncDataManager::Transaction batch(*store_);
    ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(u"c2", u"n", u"b2", u"off"));
    ASSERT_TRUE(store_->addNewRecordInBucketTable(u"b2", u"/two"));
    EXPECT_EQ(paths(), (Paths{{kCloud, u"/elsewhere"}, {u"c2", u"/two"}}));
  }
  EXPECT_EQ(paths(), (Paths{{kCloud, u"/elsewhere"}}));
  // A caller's own entries stay beside the ones read.
  Paths mine{{u"own", u"/own"}};
  ASSERT_TRUE(store_->getSyncFolderPathsForCurrentUser(mine));
  EXPECT_EQ(mine, (Paths{{kCloud, u"/elsewhere"}, {u"own", u"/own"}}));
  // Another user has other clouds.
  store_->setCurrentUser(u"b@x.com", u"other", u"t");
  // Having no clouds is not a failure: the read still returns true, with an empty map.
  EXPECT_EQ(paths(), Paths{});
}

// A user is known only through a users row. Before it is added, the path already leads to a bucket
// and a cloud, but the lookup still answers kNone.
TEST_F(RecordsTest, UsersAndPathsOfKnownUsers) {
  std::u16string cloud, email, type, user;
  EXPECT_EQ(store_->isCurrentUserKnown(), StoreRead::kNone);
  EXPECT_EQ(store_->getUserInfoForPath(kPath, cloud, email, type, user),
            StoreRead::kNone);  // no users row
  EXPECT_EQ(store_->isPathOfKnownUser(kPath), StoreRead::kNone);
  // Stores the email, id and type last given to setCurrentUser, which is what the lookup by path
  // returns below.
  ASSERT_TRUE(store_->addNewRecordInUsersTable());
  EXPECT_EQ(store_->isCurrentUserKnown(), StoreRead::kFound);
  ASSERT_EQ(store_->getUserInfoForPath(kPath, cloud, email, type, user), StoreRead::kFound);
  EXPECT_EQ(cloud, kCloud);
  EXPECT_EQ(email, u"it's@me.com");
  EXPECT_EQ(type, u"type'1");
  EXPECT_EQ(user, u"u'1%");
  EXPECT_EQ(store_->isPathOfKnownUser(kPath), StoreRead::kFound);
  EXPECT_EQ(store_->isPathOfKnownUser(u"/elsewhere"), StoreRead::kNone);
}

TEST_F(RecordsTest, MissingRowsAnswerFalseAndLogTheLookup) {
  // A marker value: a lookup that answers kNone must leave the caller's output as it was, so this
  // text has to survive the misses that follow.
  std::u16string value = u"untouched";
  EXPECT_EQ(store_->getSyncFolderPathForCloudId(u"no-such-cloud", value), StoreRead::kNone);
  EXPECT_TRUE(
      logged(u"Not able to get the Bucket Id from local db for key (no-such-cloud). Error msg - DB "
             u"entry found empty"));
  EXPECT_EQ(store_->getSyncStatusForCloudId(u"no-such-cloud", value), StoreRead::kNone);
  EXPECT_TRUE(logged(u"Not able to get the sync status from local db for key (no-such-cloud)"));
  // This cloud does exist and has a folder; what it lacks is a row in the separate table of custom
  // locations.
  EXPECT_EQ(store_->getCustomFolderPathForCloudId(kCloud, value), StoreRead::kNone);
  EXPECT_EQ(store_->getPathForBucketId(u"nope", value), StoreRead::kNone);
  EXPECT_EQ(value, u"untouched");
  // A cloud with an empty bucket has no folder, even when some row has an empty bucket too.
  ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(u"c-empty", u"E", u"", u"off"));
  ASSERT_TRUE(store_->addNewRecordInBucketTable(u"", u"/somewhere"));
  EXPECT_EQ(store_->getSyncFolderPathForCloudId(u"c-empty", value), StoreRead::kNone);
  EXPECT_TRUE(logged(u"Sql output is empty"));
  EXPECT_EQ(value, u"untouched");
  // Another user sees none of this user's clouds.
  store_->setCurrentUser(u"", u"u2", u"");
  EXPECT_EQ(store_->getCloudNameForCloudId(kCloud, value), StoreRead::kNone);
  EXPECT_EQ(store_->getSyncFolderPathForCurrentUser(value), StoreRead::kNone);
}

TEST_F(RecordsTest, DeleteRecordsForPath) {
  // A path without a bucket deletes nothing and still succeeds.
  EXPECT_TRUE(store_->deleteRecordsForPath(u"/not/known"));
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders"), "1");
  // Removes both the folder row and the mapping row of the bucket found for the path, so the
  // cloud's record goes along with its folder.
  EXPECT_TRUE(store_->deleteRecordsForPath(kPath));
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders"), "0");
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping"), "0");
}

// Both users hold a row for the same cloud id with favorite "no". After the reset only the current
// user's row may turn to "yes"; a reset that ignored the user id would change both.
TEST_F(RecordsTest, ResetFavoritesTouchesOnlyTheCurrentUser) {
  ASSERT_TRUE(store_->setFavoriteForCloudId(kCloud, u"no"));
  store_->setCurrentUser(u"", u"other", u"");
  ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(kCloud, u"theirs", u"b2", u"off"));
  ASSERT_TRUE(store_->setFavoriteForCloudId(kCloud, u"no"));
  store_->setCurrentUser(u"", u"u'1%", u"");
  ASSERT_TRUE(store_->resetFavoritesForCurrentUser());
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT favorite FROM user_bucket_mapping WHERE user_id='u''1%'"), "yes");
  EXPECT_EQ(raw.value("SELECT favorite FROM user_bucket_mapping WHERE user_id='other'"), "no");
}

TEST_F(RecordsTest, CustomFolderLocations) {
  std::u16string path;
  ASSERT_TRUE(store_->addNewRecordInCustomFolderLocationsTable(kCloud, u"/my 'own' 5%"));
  ASSERT_EQ(store_->getCustomFolderPathForCloudId(kCloud, path), StoreRead::kFound);
  EXPECT_EQ(path, u"/my 'own' 5%");
  EXPECT_TRUE(store_->deleteCustomFolderRecordForCloudId(kCloud));
  EXPECT_EQ(store_->getCustomFolderPathForCloudId(kCloud, path), StoreRead::kNone);

  // The helper takes the user id as an argument and plain std::string values. An empty path is
  // refused with a log line that shows the input, and the count below proves that no row was left
  // behind.
  EXPECT_FALSE(store_->addNewRecordInCustomFolderLocationsTableHelper("c", "u", ""));
  EXPECT_TRUE(logged(
      u"addNewRecordInCustomFolderLocationsTableHelper: Cannot insert empty data in DB. Input "
      u"cloudID = c, userID = u, syncFolderPath = "));
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT count(*) FROM custom_folder_locations"), "0");
}

TEST_F(RecordsTest, ActiveUserIsStoredExactly) {
  std::u16string user = u"x";
  // The row exists with an empty value, so the answer is kFound and not kNone. Starting from "x"
  // shows that the output really was overwritten.
  ASSERT_EQ(store_->getActiveUserId(user), StoreRead::kFound);
  EXPECT_EQ(user, u"");  // a fresh store has an empty active user
  EXPECT_TRUE(store_->saveActiveUserId());
  ASSERT_EQ(store_->getActiveUserId(user), StoreRead::kFound);
  EXPECT_EQ(user, u"u'1%");
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='active_userID'"), "u'1%");
}

TEST_F(RecordsTest, FailedWriteLogsCodeAndMessage) {
  RawDb raw(storeFile());
  // Dropped through a second connection while the store is open, so the store's next insert fails
  // inside SQLite. Code 1 in the expected log is SQLITE_ERROR.
  ASSERT_EQ(raw.exec("DROP TABLE users"), "");
  EXPECT_FALSE(store_->addNewRecordInUsersTable());
  EXPECT_TRUE(logged(
      u"Not able to add record in Users table. Error code : 1, and Error msg : Sqlite Error: SQL "
      u"error or missing database"));
}

// initDatabase is never called here. Reads must answer kFailed and not kNone, so that callers can
// tell "could not look" from "no such row", and writes must return false.
TEST_F(StoreTest, UnreadyStoreRefusesEveryOperationSilently) {
  auto store = makeStore();
  store->setCurrentUser(u"a", u"b", u"c");
  std::u16string a, b, c, d;
  std::string x, y;
  EXPECT_EQ(store->getBucketIdForCloudId(u"c", a), StoreRead::kFailed);
  EXPECT_EQ(store->getBucketIdForUserIdAndCloudID(u"u", u"c", a), StoreRead::kFailed);
  EXPECT_EQ(store->getBucketIdForPath(u"/p", a), StoreRead::kFailed);
  EXPECT_EQ(store->getCloudIdAndUserIdForPath("/p", x, y), StoreRead::kFailed);
  EXPECT_FALSE(store->addNewRecordInCustomFolderLocationsTableHelper("c", "u", "/p"));
  EXPECT_EQ(store->getSyncFolderPathForCloudId(u"c", a), StoreRead::kFailed);
  EXPECT_FALSE(store->setSyncStatusForCloudId(u"c", u"on"));
  EXPECT_FALSE(store->setSyncStatusesForCloudIds({{u"c", u"on"}}));
  EXPECT_FALSE(store->addNewRecordInUsersTable());
  EXPECT_FALSE(store->saveActiveUserId());
  EXPECT_FALSE(store->resetFavoritesForCurrentUser());
  EXPECT_FALSE(store->deleteRecordsForPath(u"/p"));
  EXPECT_EQ(store->getUserInfoForPath(u"/p", a, b, c, d), StoreRead::kFailed);
  EXPECT_EQ(store->getActiveUserId(a), StoreRead::kFailed);
  // Covers the whole test, so creating the store and setting its user must not log anything
  // either.
  EXPECT_TRUE(host_.logs().empty());
}

}  // namespace
}  // namespace filespanel
