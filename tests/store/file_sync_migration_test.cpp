// Seeding filesync.db from the sync engine's database and migrating older files to the current
// version, with quotes and "%" in every name and path.
#include <fstream>

#include "foundation/text_utils.h"
#include "old_store_files.h"
#include "store/file_sync_schema.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

using testing::RawDb;
using testing::StoreTest;
using testing::writeEngineDatabase;
using testing::writeStoreAtVersion;
namespace fs = std::filesystem;

// Checks that a store built from the sync engine's database, or upgraded from an older schema
// version, ends with the same clouds, folders and names. Both routes start from a prepared file,
// open the store once and hand it to expectMigratedData, which reads the data back through the
// getters. Raw connections then check the version, the tables and that the seed was left alone.
// Two further tests cover a seed that cannot be read and a step that fails midway, where the first
// start fails and the next one must be ready.
constexpr const char* kUser = "o'neil%";
constexpr const char* kEnterprise = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
constexpr const char16_t* kPublicPath = u"/home/o'neil/Tessary Files (100%)";
constexpr const char16_t* kEnterprisePath = u"/home/o'neil/Acme's 50% Files";
// A lone quote would end an SQL text literal, and "%s" would be taken for an argument if the path
// ever passed through printf-style formatting; either would change or break the stored value.
constexpr const char16_t* kCustomPath = u"/data/it's %s mine";

// What every route must end in: the user's clouds, folders and names as they were.
void expectMigratedData(FileSyncDataManager& store, bool expectSyncOn) {
  // Set first, because the lookups by cloud id below answer for the current user.
  store.setCurrentUser(u"o'neil@x.com", UTF8ToNative(kUser), u"type2");
  std::u16string path, name, status, favorite, bucket;
  ASSERT_EQ(store.getSyncFolderPathForCloudId(kPublicCloudId, path), StoreRead::kFound);
  EXPECT_EQ(path, kPublicPath);
  ASSERT_EQ(store.getCloudNameForCloudId(kPublicCloudId, name), StoreRead::kFound);
  EXPECT_EQ(name, u"Tessary");
  ASSERT_EQ(store.getBucketIdForCloudId(kPublicCloudId, bucket), StoreRead::kFound);
  EXPECT_EQ(bucket, UTF8ToNative(std::string(kUser) + "_00000000-0000-0000-0000-000000000000"));
  const std::u16string enterprise = UTF8ToNative(kEnterprise);
  ASSERT_EQ(store.getCloudNameAndPathForCloudId(enterprise, path, name), StoreRead::kFound);
  EXPECT_EQ(path, kEnterprisePath);
  EXPECT_EQ(name, u"Acme's 50%");
  ASSERT_EQ(store.getSyncStatusForCloudId(enterprise, status), StoreRead::kFound);
  // Sync status is the one value that depends on the route: the engine's database leaves it "off",
  // an older store brings "on".
  EXPECT_EQ(status, expectSyncOn ? u"on" : u"off");
  ASSERT_EQ(store.getFavoriteForCloudId(enterprise, favorite), StoreRead::kFound);
  EXPECT_EQ(favorite, u"yes");
  std::u16string cloud, email, type, user;
  // Goes the other way, from a path to its owner, so it also shows that the mapping and the user's
  // record still belong together.
  ASSERT_EQ(store.getUserInfoForPath(kEnterprisePath, cloud, email, type, user), StoreRead::kFound);
  EXPECT_EQ(cloud, enterprise);
  EXPECT_EQ(email, u"o'neil@x.com");
}

TEST_F(StoreTest, EngineDatabaseSeedsTheStoreWithUsersAndCustomLocations) {
  writeEngineDatabase(engineFile(), true);
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  EXPECT_TRUE(events().empty());
  expectMigratedData(*store, false);
  // No user was added in this test, so the record must come from the seed.
  EXPECT_EQ(store->isCurrentUserKnown(), StoreRead::kFound);
  // The user's custom location now belongs to each of the user's clouds.
  std::u16string custom;
  ASSERT_EQ(store->getCustomFolderPathForCloudId(kPublicCloudId, custom), StoreRead::kFound);
  EXPECT_EQ(custom, kCustomPath);
  ASSERT_EQ(store->getCustomFolderPathForCloudId(UTF8ToNative(kEnterprise), custom),
            StoreRead::kFound);
  EXPECT_EQ(custom, kCustomPath);
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "6");
  // One custom location became two rows, one for the public cloud and one for the enterprise
  // cloud.
  EXPECT_EQ(raw.value("SELECT count(*) FROM custom_folder_locations"), "2");
  EXPECT_TRUE(raw.hasTable("engine_state"));  // tables the lists do not know are left alone
  EXPECT_FALSE(raw.hasTable("folders_Old"));
  // The seed itself is untouched.
  RawDb seed(engineFile());
  // The seed still says "public" where the store now answers to kPublicCloudId, so the ids were
  // converted in the store's own file.
  EXPECT_EQ(seed.value("SELECT cloud_id FROM folders LIMIT 1"), "public");
}

TEST_F(StoreTest, EngineDatabaseWithoutUsersStillGetsAUsersTable) {
  writeEngineDatabase(engineFile(), false);
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  store->setCurrentUser(u"o'neil@x.com", UTF8ToNative(kUser), u"type2");
  // kNone and not kFailed: the users table can be read and merely lacks this user. The record is
  // added before expectMigratedData, which expects the email back.
  EXPECT_EQ(store->isCurrentUserKnown(), StoreRead::kNone);
  ASSERT_TRUE(store->addNewRecordInUsersTable());
  expectMigratedData(*store, false);
  EXPECT_EQ(store->isCurrentUserKnown(), StoreRead::kFound);
}

TEST_F(StoreTest, UnreadableEngineDatabaseEndsInAFreshStore) {
  fs::create_directories(engineFile().parent_path());
  { std::ofstream(engineFile()) << std::string(4096, 'z'); }
  auto store = makeStore();
  EXPECT_FALSE(store->initDatabase());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0], "HUBC_FILES_SYNC_ERROR Error_Code=SQLITE_NOTADB");
  // The test does not repair the engine file between the starts, so the second one must become
  // ready without a readable seed.
  auto next = makeStore();
  ASSERT_TRUE(next->initDatabase());
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "6");
}

class OlderStoreTest : public StoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(OlderStoreTest, IsBroughtToTheCurrentVersionWithItsData) {
  writeStoreAtVersion(storeFile(), GetParam());
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  EXPECT_TRUE(events().empty());
  // Steps run one version at a time: a file at version 3 logs 4, 5 and 6, but not 3 itself.
  for (int v = GetParam() + 1; v <= kFileSyncSchemaVersion; ++v) {
    EXPECT_TRUE(logged(u"Loading schema version " + IntToString(v)));
  }
  EXPECT_FALSE(logged(u"Loading schema version " + IntToString(GetParam())));
  expectMigratedData(*store, true);
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "6");
  EXPECT_TRUE(raw.hasTable("users"));
  EXPECT_FALSE(raw.hasTable("bucket_path_mapping"));
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='active_userID'"), "");
}

// Range leaves out its end, so versions 1 to 5 run and a newer schema adds a case by itself. The
// literal "6" in the checks does not follow the constant.
INSTANTIATE_TEST_SUITE_P(Versions, OlderStoreTest, ::testing::Range(1, kFileSyncSchemaVersion),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

TEST_F(StoreTest, StepFailingPartWayIsRolledBackAndTheFileRecreated) {
  writeStoreAtVersion(storeFile(), 4);
  {
    // The last statement of the step to version 5 is refused, after the others ran.
    RawDb raw(storeFile());
    // The trigger fires just for the write of "5", so the file can still be prepared and read at
    // version 4. RAISE(ABORT) surfaces as SQLITE_CONSTRAINT, the code 19 expected in the log.
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON global_data WHEN NEW.value='5' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              "");
  }
  // This connection keeps the old file readable after the store deletes it.
  RawDb old(storeFile());
  auto store = makeStore();
  EXPECT_FALSE(store->initDatabase());
  EXPECT_EQ(events(),
            std::vector<std::string>{"HUBC_FILES_SYNC_ERROR Error_Code=SQLITE_CONSTRAINT"});
  EXPECT_TRUE(logged(u"Error initializing the schema.Error code - 19"));
  // The failed step left nothing behind: still version 4 with its own tables.
  EXPECT_EQ(old.value("SELECT value FROM global_data WHERE key='schema_version'"), "4");
  // The table is back under its own name with no "_Old" twin, so changes to the schema were rolled
  // back along with the data.
  EXPECT_TRUE(old.hasTable("bucket_path_mapping"));
  EXPECT_FALSE(old.hasTable("bucket_path_mapping_Old"));
  // The next start opens the fresh file.
  auto next = makeStore();
  ASSERT_TRUE(next->initDatabase());
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "6");
  // The fresh file starts empty; the clouds of the version 4 store are not carried over.
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping"), "0");
}

}  // namespace
}  // namespace filespanel
