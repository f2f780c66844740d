// Opening filesync.db: a fresh home, files in every damaged shape, and the recovery outcome.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "foundation/text_utils.h"
#include "store/file_sync_schema.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

using testing::RawDb;
using testing::StoreTest;
namespace fs = std::filesystem;

void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A current database with one cloud of user "u1".
void writeCurrentDatabase(const fs::path& file, const std::string& version = "6") {
  RawDb raw(file);
  for (const std::string& statement : freshSchemaStatements()) ASSERT_EQ(raw.exec(statement), "");
  ASSERT_EQ(raw.exec("UPDATE global_data SET value=" + version +
                     " WHERE key='schema_version';"
                     "INSERT INTO user_bucket_mapping (cloud_id, user_id, bucket_id, cloud_name) "
                     "VALUES ('c1', 'u1', 'u1_c1', 'Acme');"
                     "INSERT INTO folders VALUES ('u1_c1', '/home/u1/Acme');"),
            "");
}

// What a fresh file looks like through a second connection.
void expectFreshDatabase(const fs::path& file) {
  RawDb raw(file);
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "6");
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='active_userID'"), "");
  EXPECT_EQ(raw.value("SELECT typeof(value) FROM global_data WHERE key='active_userID'"), "text");
  for (const char* table :
       {"user_bucket_mapping", "users", "custom_folder_locations", "global_data", "folders"}) {
    EXPECT_TRUE(raw.hasTable(table)) << table;
  }
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping"), "0");
}

TEST_F(StoreTest, FreshHomeGetsANewDatabaseAtTheCurrentVersion) {
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  EXPECT_TRUE(store->isReady());
  expectFreshDatabase(storeFile());
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(logged(u"Going to create the filesync DB at path"));

  // A second call on a ready store does nothing at all, not even look at the file.
  fs::remove(storeFile());
  EXPECT_TRUE(store->initDatabase());
  EXPECT_FALSE(fs::exists(storeFile()));
}

TEST_F(StoreTest, CloseCommitsAndLeavesTheStoreUnready) {
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  store->setCurrentUser(u"a@b.c", u"u1", u"type1");
  // What was written survives the close; the closed store refuses every operation.
  ASSERT_TRUE(store->addNewRecordInUserBucketMappingTable(u"c1", u"Acme", u"u1_c1", u"on"));
  store->closeDatabase();
  EXPECT_FALSE(store->isReady());
  std::u16string status;
  EXPECT_EQ(store->getSyncStatusForCloudId(u"c1", status), StoreRead::kFailed);
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT sync_status FROM user_bucket_mapping"), "on");
  // And it opens again.
  ASSERT_TRUE(store->initDatabase());
  EXPECT_EQ(store->getSyncStatusForCloudId(u"c1", status), StoreRead::kFound);
  EXPECT_EQ(status, u"on");
}

struct DamagedCase {
  const char* name;
  std::function<void(const fs::path&)> write;
  bool readyThisRun;
  const char* event;  // the analytics event, or nullptr for none
  bool dataKept;      // the cloud row of writeCurrentDatabase survives this run
  bool keptAside;     // the file was found damaged and renamed aside
  bool dataNextRun;   // the cloud row is there at the next start (read back from the damage)
};

void PrintTo(const DamagedCase& row, std::ostream* out) { *out << row.name; }

class DamagedFileTest : public StoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, EndsInAUsableOrCleanlyUnreadyStore) {
  const DamagedCase& row = GetParam();
  row.write(storeFile());
  auto store = makeStore();
  EXPECT_EQ(store->initDatabase(), row.readyThisRun);
  EXPECT_EQ(store->isReady(), row.readyThisRun);
  if (row.event) {
    EXPECT_EQ(events(), std::vector<std::string>{std::string("HUBC_FILES_SYNC_ERROR Error_Code=") +
                                                 row.event});
  } else {
    EXPECT_TRUE(events().empty());
  }
  store->setCurrentUser(u"a@b.c", u"u1", u"");
  std::u16string path;
  if (row.readyThisRun) {
    EXPECT_EQ(store->getSyncFolderPathForCloudId(u"c1", path) == StoreRead::kFound, row.dataKept);
    EXPECT_TRUE(store->addNewRecordInBucketTable(u"b", u"/p"));
  } else {
    EXPECT_FALSE(store->addNewRecordInBucketTable(u"b", u"/p"));  // unready: refused
  }
  store.reset();

  // The next start finds a usable file, whatever this run left.
  auto next = makeStore();
  ASSERT_TRUE(next->initDatabase());
  next->setCurrentUser(u"a@b.c", u"u1", u"");
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"),
            std::string(row.name) == std::string("VersionAboveCurrent") ? "7" : "6");
  EXPECT_EQ(next->getSyncFolderPathForCloudId(u"c1", path) == StoreRead::kFound, row.dataNextRun);
  EXPECT_TRUE(next->addNewRecordInBucketTable(u"b2", u"/p2"));

  // Nothing was deleted: a damaged file lies beside the store under a name that says so.
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
    if (entry.path().filename().string().rfind("filesync.db.damaged-", 0) == 0) {
      aside.push_back(entry.path());
    }
  }
  EXPECT_EQ(aside.size(), row.keptAside ? 1u : 0u);
  if (row.keptAside) {
    EXPECT_TRUE(
        logged(u"The damaged filesync db is kept as " + UTF8ToNative(aside.front().string())));
  }
}

const DamagedCase kDamagedCases[] = {
    {"Garbage", [](const fs::path& f) { writeBytes(f, std::string(8192, 'x') + "not a database"); },
     false, "SQLITE_CORRUPT", false, true, false},
    {"ZeroLength", [](const fs::path& f) { writeBytes(f, ""); }, false, "SQLITE_CORRUPT", false,
     true, false},
    {"EmptyDatabase",
     [](const fs::path& f) {
       RawDb raw(f);
       raw.exec("PRAGMA user_version = 3");  // a valid header, no tables
     },
     false, "SQLITE_CORRUPT", false, true, false},
    {"Truncated",
     [](const fs::path& f) {
       writeCurrentDatabase(f);
       {
         RawDb raw(f);
         raw.exec("CREATE TABLE filler (x TEXT)");
         for (int i = 0; i < 200; ++i) {
           raw.exec("INSERT INTO filler VALUES (hex(randomblob(200)))");
         }
       }
       fs::resize_file(f, fs::file_size(f) / 3);
     },
     false, "SQLITE_CORRUPT", false, true, false},
    {"NoSchemaVersionRow",
     [](const fs::path& f) {
       writeCurrentDatabase(f);
       RawDb raw(f);
       raw.exec("DELETE FROM global_data WHERE key='schema_version'");
     },
     false, "SQLITE_CORRUPT", false, true, true},
    {"VersionAboveCurrent", [](const fs::path& f) { writeCurrentDatabase(f, "7"); }, true, nullptr,
     true, false, true},
    {"MappingTableMissing",
     [](const fs::path& f) {
       writeCurrentDatabase(f);
       RawDb raw(f);
       raw.exec("DROP TABLE user_bucket_mapping");
     },
     true, nullptr, false, true, false},
    {"EmptyDirectoryInTheWay", [](const fs::path& f) { fs::create_directories(f); }, false,
     "SQLITE_CORRUPT", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each damaged file goes aside with the files SQLite keeps beside it; the newest three stay.
TEST_F(StoreTest, DamagedFilesAreKeptAsideNewestThreeWithTheirCompanions) {
  for (int i = 0; i < 5; ++i) {
    writeBytes(storeFile(), std::string(4096, 'x') + "damage " + std::to_string(i));
    // A journal that is not hot (its first byte is zero), which SQLite leaves where it is.
    writeBytes(storeFile().string() + "-journal",
               std::string(1, '\0') + "journal " + std::to_string(i));
    auto store = makeStore();
    EXPECT_FALSE(store->initDatabase());
  }
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("filesync.db.damaged-", 0) == 0 && name.find("-journal") == std::string::npos) {
      kept.push_back(name);
    }
  }
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 3u);
  size_t companions = 0;
  for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
    companions += entry.path().filename().string().find("-journal") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(companions, 3u);
  for (int i = 0; i < 3; ++i) {
    const fs::path file = storeFile().parent_path() / kept[static_cast<size_t>(i)];
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(4096), "damage " + std::to_string(i + 2)) << file;
    std::ifstream journal(file.string() + "-journal", std::ios::binary);
    const std::string journalBytes((std::istreambuf_iterator<char>(journal)),
                                   std::istreambuf_iterator<char>());
    EXPECT_EQ(journalBytes, std::string(1, '\0') + "journal " + std::to_string(i + 2));
  }
  // The store in place is a fresh one, used from this start on.
  EXPECT_TRUE(makeStore()->initDatabase());
}

TEST_F(StoreTest, DirectoryWithContentsStaysAndTheStoreIsUnready) {
  fs::create_directories(storeFile());
  writeBytes(storeFile() / "keep.txt", "mine");
  auto store = makeStore();
  EXPECT_FALSE(store->initDatabase());
  EXPECT_FALSE(store->isReady());
  EXPECT_TRUE(fs::is_directory(storeFile()));
  EXPECT_TRUE(fs::exists(storeFile() / "keep.txt"));
  EXPECT_TRUE(logged(u"Same directory with the db name"));
  EXPECT_FALSE(events().empty());
}

TEST_F(StoreTest, DatabaseLockedByAnotherConnectionIsLeftAlone) {
  writeCurrentDatabase(storeFile());
  RawDb other(storeFile());
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), "");
  auto store = makeStore();
  EXPECT_FALSE(store->initDatabase());  // after SQLite's 2-second wait
  EXPECT_TRUE(events().empty());
  ASSERT_EQ(other.exec("COMMIT"), "");
  // The other connection's file was neither deleted nor replaced.
  EXPECT_EQ(other.value("SELECT cloud_name FROM user_bucket_mapping"), "Acme");
  auto next = makeStore();
  ASSERT_TRUE(next->initDatabase());
  next->setCurrentUser(u"", u"u1", u"");
  std::u16string name;
  EXPECT_EQ(next->getCloudNameForCloudId(u"c1", name), StoreRead::kFound);
  EXPECT_EQ(name, u"Acme");
}

// Damage in a table that opening does not read (the users table here) shows only when that table
// is written. Turned off until opening or the first failed write notices such damage: today every
// start is ready and every sign-in's user record fails with SQLITE_CORRUPT, so the file is never
// repaired. A start that notices damage removes the file, so a new user must be taken again
// within three starts.
TEST_F(StoreTest, DamageThatOpeningDoesNotReadIsRepairedByALaterStart) {
  writeCurrentDatabase(storeFile());
  long page = 0, pageSize = 0;
  {
    RawDb raw(storeFile());
    page = std::stol(raw.value("SELECT rootpage FROM sqlite_master WHERE name='users'"));
    pageSize = std::stol(raw.value("PRAGMA page_size"));
  }
  {
    std::fstream file(storeFile(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    const std::string junk(static_cast<size_t>(pageSize), '\xA5');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  bool added = false;
  for (int start = 0; start < 3 && !added; ++start) {
    auto store = makeStore();
    store->initDatabase();
    store->setCurrentUser(u"a@b.c", u"u2", u"type1");
    added = store->addNewRecordInUsersTable();
  }
  EXPECT_TRUE(added);
}

// A file whose schema SQLite answers "out of memory" for on every read, with memory to spare (a
// fuzzing finding): it is damage, set aside like any other, and the next start is usable.
TEST_F(StoreTest, FileThatAlwaysReadsOutOfMemoryIsSetAside) {
  fs::create_directories(storeFile().parent_path());
  fs::copy_file(
      fs::path(FILESPANEL_SOURCE_DIR) / "fuzz/corpus/filesync_db/schema-reads-out-of-memory.db",
      storeFile());
  {
    RawDb raw(storeFile());
    ASSERT_EQ(raw.exec("SELECT count(*) FROM sqlite_master"), "out of memory");
  }
  auto store = makeStore();
  EXPECT_FALSE(store->initDatabase());
  EXPECT_EQ(events(), std::vector<std::string>{"HUBC_FILES_SYNC_ERROR Error_Code=SQLITE_CORRUPT"});
  EXPECT_TRUE(logged(u"The damaged filesync db is kept as "));
  store.reset();
  auto next = makeStore();
  ASSERT_TRUE(next->initDatabase());
  expectFreshDatabase(storeFile());
}

// Memory that really runs short at any point of the start leaves a healthy file where it is, with
// its rows; once memory is back the store opens it.
TEST_F(StoreTest, RealMemoryShortageLeavesTheFileAsItIs) {
  writeCurrentDatabase(storeFile());
  const auto size = fs::file_size(storeFile());
  bool ready = false;
  // A limit of 0 would mean none, so the first start gets one byte.
  for (sqlite3_int64 room = 1; room < (4 << 20) && !ready; room += 2048) {
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + room);
    auto store = makeStore();
    ready = store->initDatabase();
    store.reset();
    sqlite3_hard_heap_limit64(0);
    ASSERT_TRUE(fs::exists(storeFile())) << room;
    ASSERT_EQ(fs::file_size(storeFile()), size) << room;
    for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
      ASSERT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << room;
    }
  }
  EXPECT_TRUE(ready);
  EXPECT_TRUE(logged(u"Not using it this time; the next start tries again"));
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT path FROM folders WHERE bucket_id='u1_c1'"), "/home/u1/Acme");
}

}  // namespace
}  // namespace filespanel
