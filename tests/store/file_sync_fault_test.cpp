// Storage faults injected the way SQLite's own tests do: the Nth open, read, write or sync fails
// (or the disk is full from then on), for every N until the operation runs clean. After each the
// file, read from a second connection, is the old one intact, the new one complete or, when the
// store says it is not ready, one the next start recovers; a failure is answered false and logged.
#include <algorithm>
#include <fstream>
#include <functional>

#include "fault_vfs.h"
#include "foundation/text_utils.h"
#include "old_store_files.h"
#include "store_dump.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

using testing::dump;
using testing::FaultVfs;
using testing::RawDb;
using testing::StoreTest;
namespace fs = std::filesystem;

constexpr const char16_t* kCloud = u"5C2A8A0E-0000-4000-8000-00000000ACE1";
constexpr const char16_t* kNewCloud = u"5C2A8A0E-0000-4000-8000-00000000BE7A";

struct FaultPlan {
  const char* name;
  FaultVfs::Kind kind;
  int code;
  bool persistent;
};
const FaultPlan kPlans[] = {
    {"open", FaultVfs::Kind::kOpen, SQLITE_CANTOPEN, false},
    {"read", FaultVfs::Kind::kRead, SQLITE_IOERR_READ, false},
    {"write", FaultVfs::Kind::kWrite, SQLITE_IOERR_WRITE, false},
    {"full disk", FaultVfs::Kind::kWrite, SQLITE_FULL, true},
    {"sync", FaultVfs::Kind::kSync, SQLITE_IOERR_FSYNC, false},
};

class StoreFaultTest : public StoreTest {
 protected:
  struct Scenario {
    const char* name;
    std::function<void()> prepare;  // the files the operation starts from
    // The operation; a store that is not `opening` has been opened cleanly before.
    std::function<bool(FileSyncDataManager&)> run;
    bool opening;
  };

  void reset() {
    fs::remove_all(home_.dataHome());
    fs::remove_all(home_.configHome());
    fs::create_directories(home_.path());
  }
  // The files a scenario starts from are made once and copied back for every fault, which is
  // far cheaper than writing them again.
  fs::path startFiles() const { return home_.path() / "start"; }
  void keepStartFiles() {
    fs::remove_all(startFiles());
    for (const fs::path& folder : {home_.dataHome(), home_.configHome()}) {
      if (!fs::exists(folder)) continue;
      const fs::path copy = startFiles() / folder.filename();
      fs::create_directories(copy);
      fs::copy(folder, copy, fs::copy_options::recursive);
    }
  }
  void restoreStartFiles() {
    reset();
    for (const fs::path& folder : {home_.dataHome(), home_.configHome()}) {
      const fs::path copy = startFiles() / folder.filename();
      if (!fs::exists(copy)) continue;
      fs::create_directories(folder);
      fs::copy(copy, folder, fs::copy_options::recursive);
    }
  }
  // A current file with the user, one cloud and its folder.
  void writeCurrentStore() {
    auto store = makeStore();
    ASSERT_TRUE(store->initDatabase());
    store->setCurrentUser(u"me@example.com", u"me", u"type1");
    ASSERT_TRUE(store->addNewRecordInUsersTable());
    ASSERT_TRUE(store->addNewRecordInUserBucketMappingTable(kCloud, u"Acme", u"me_a", u"on"));
    ASSERT_TRUE(store->addNewRecordInBucketTable(u"me_a", home_.u16("Tessary Files (Acme)")));
    store->closeDatabase();
  }
  // A line since `first` that reports a failure (some, such as a refused deletion, are logged at
  // the lifecycle level), not one of the traces that open an operation.
  bool loggedFailureSince(size_t first) {
    const auto logs = host_.logs();
    for (size_t i = first; i < logs.size(); ++i) {
      if (logs[i].level >= kLogInfo && logs[i].line.rfind(u"Inside", 0) != 0) return true;
    }
    return false;
  }
  std::string logsSince(size_t first) {
    std::string text;
    const auto logs = host_.logs();
    for (size_t i = first; i < logs.size(); ++i) {
      text +=
          std::to_string(logs[i].level) + " " + testing::RecordingHost::utf8(logs[i].line) + "\n";
    }
    return text;
  }
  size_t damagedFilesAside() const {
    size_t count = 0;
    if (!fs::exists(storeFile().parent_path())) return 0;
    for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
      count += entry.path().filename().string().find(".damaged-") != std::string::npos ? 1 : 0;
    }
    return count;
  }
  void runEveryFault(const Scenario& scenario) {
    reset();
    scenario.prepare();
    keepStartFiles();
    const std::string before = dump(storeFile());
    std::string expected;
    {
      auto store = makeStore();
      if (!scenario.opening) {
        ASSERT_TRUE(store->initDatabase());
      }
      ASSERT_TRUE(scenario.run(*store));
      expected = dump(storeFile());
    }
    for (const FaultPlan& plan : kPlans) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(scenario.name) + ", " + plan.name + " fault at call " +
                     std::to_string(n));
        ASSERT_LT(n, 400) << "the operation never ran clean";
        restoreStartFiles();
        auto store = makeStore();
        if (!scenario.opening) {
          ASSERT_TRUE(store->initDatabase());
        }
        const size_t firstLog = host_.logs().size();
        vfs_.arm(plan.kind, n, plan.code, plan.persistent);
        const bool ok = scenario.run(*store);
        const bool fired = vfs_.fired();
        vfs_.disarm();
        const std::string after = dump(storeFile());
        if (!fired) {
          EXPECT_TRUE(ok);
          EXPECT_EQ(after, expected);
          break;
        }
        if (scenario.opening) {
          // Every fault here can pass, so whatever it left is a committed state of the file, never
          // a replaced one, and the next start without the fault ends where a clean run ends.
          if (ok) {
            EXPECT_EQ(after, expected);
          }
          EXPECT_EQ(ok, store->isReady());
          if (!ok || after != expected) {
            EXPECT_TRUE(loggedFailureSince(firstLog)) << logsSince(firstLog);
          }
          EXPECT_EQ(damagedFilesAside(), 0u) << logsSince(firstLog);
          store->closeDatabase();
          store.reset();
          auto next = makeStore();
          EXPECT_TRUE(next->initDatabase()) << logsSince(firstLog);
          next->closeDatabase();
          EXPECT_EQ(dump(storeFile()), expected) << logsSince(firstLog);
        } else {
          EXPECT_EQ(after, ok ? expected : before);
          if (!ok) {
            EXPECT_TRUE(loggedFailureSince(firstLog));
          }
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }

  FaultVfs vfs_;
};

TEST_F(StoreFaultTest, OpeningAndCreating) {
  const Scenario scenarios[] = {
      {"fresh", [] {}, [](FileSyncDataManager& s) { return s.initDatabase(); }, true},
      {"current file", [this] { writeCurrentStore(); },
       [](FileSyncDataManager& s) { return s.initDatabase(); }, true},
  };
  for (const Scenario& scenario : scenarios) runEveryFault(scenario);
}

TEST_F(StoreFaultTest, SeedingFromTheEnginesDatabase) {
  runEveryFault({"seeded from the engine",
                 [this] { testing::writeEngineDatabase(engineFile(), true); },
                 [](FileSyncDataManager& s) { return s.initDatabase(); }, true});
}

// A file at version 1 runs every later step in turn (the seed above runs the first), so a fault
// at each call of the loop lands in each step.
TEST_F(StoreFaultTest, EachMigrationStep) {
  runEveryFault({"version 1", [this] { testing::writeStoreAtVersion(storeFile(), 1); },
                 [](FileSyncDataManager& s) { return s.initDatabase(); }, true});
}

TEST_F(StoreFaultTest, RecordOperations) {
  const auto asUser = [](FileSyncDataManager& s) {
    s.setCurrentUser(u"me@example.com", u"me", u"type1");
  };
  const Scenario scenarios[] = {
      {"sign-in records", [this] { writeCurrentStore(); },
       [asUser](FileSyncDataManager& s) {
         asUser(s);
         // The new cloud shares the stored one's name, so it needs the names read right.
         return s.updateCurrentUserCloudsData({{kCloud, u"Acme"}, {kNewCloud, u"Acme"}});
       },
       false},
      {"sync status", [this] { writeCurrentStore(); },
       [asUser](FileSyncDataManager& s) {
         asUser(s);
         return s.setSyncStatusForCloudId(kCloud, u"paused");
       },
       false},
      {"active user", [this] { writeCurrentStore(); },
       [asUser](FileSyncDataManager& s) {
         asUser(s);
         return s.saveActiveUserId();
       },
       false},
      {"delete and compact", [this] { writeCurrentStore(); },
       [this, asUser](FileSyncDataManager& s) {
         asUser(s);
         return s.deleteRecordsForPath(home_.u16("Tessary Files (Acme)"));
       },
       false},
  };
  for (const Scenario& scenario : scenarios) runEveryFault(scenario);
}

// A read that cannot reach the file answers kFailed, never kNone, so no caller can take a stored
// record for a missing one.
TEST_F(StoreFaultTest, AFailedReadSaysSoInsteadOfFindingNothing) {
  writeCurrentStore();
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  store->setCurrentUser(u"me@example.com", u"me", u"type1");
  std::u16string text, other;
  struct Read {
    const char* name;
    std::function<StoreRead(const std::u16string& cloud)> run;
  };
  const Read reads[] = {
      {"sync status", [&](const auto& c) { return store->getSyncStatusForCloudId(c, text); }},
      {"folder", [&](const auto& c) { return store->getSyncFolderPathForCloudId(c, text); }},
      {"favorite", [&](const auto& c) { return store->getFavoriteForCloudId(c, text); }},
      {"name and path",
       [&](const auto& c) { return store->getCloudNameAndPathForCloudId(c, text, other); }},
      {"custom location",
       [&](const auto& c) { return store->getCustomFolderPathForCloudId(c, text); }},
      {"folder's owner",
       [&](const auto& c) {
         return store->isPathOfKnownUser(c == kCloud ? home_.u16("Tessary Files (Acme)") : u"/x");
       }},
  };
  ASSERT_TRUE(store->addNewRecordInCustomFolderLocationsTable(kCloud, home_.u16()));
  for (const Read& read : reads) {
    SCOPED_TRACE(read.name);
    EXPECT_EQ(read.run(kCloud), StoreRead::kFound);
    EXPECT_EQ(read.run(kNewCloud), StoreRead::kNone);
    vfs_.arm(FaultVfs::Kind::kRead, 1, SQLITE_IOERR_READ, false);
    EXPECT_EQ(read.run(kCloud), StoreRead::kFailed);
    EXPECT_TRUE(vfs_.fired());
    vfs_.disarm();
  }
}

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens or reads that fail for a while (a disk waking up, a loaded network home) leave the file
// and the hot journal of a transaction cut off half-way exactly as they are, start after start;
// the first start that can read replays the journal, and the user's records are all there.
TEST_F(StoreFaultTest, FaultsThatPassLeaveTheFileAndItsHotJournalUntilAStartCanRead) {
  struct Passing {
    const char* name;
    FaultVfs::Kind kind;
    int code;
  };
  const Passing faults[] = {{"open", FaultVfs::Kind::kOpen, SQLITE_IOERR},
                            {"read", FaultVfs::Kind::kRead, SQLITE_IOERR_READ}};
  const fs::path journal = storeFile().string() + "-journal";
  for (const Passing& fault : faults) {
    SCOPED_TRACE(fault.name);
    reset();
    writeCurrentStore();
    // A transaction cut off half-way: more than the page cache holds, so SQLite has synced the
    // journal and written part of the change into the file, which is copied as a power cut
    // would leave it.
    {
      RawDb writer(storeFile());
      ASSERT_EQ(writer.exec("PRAGMA cache_size=10; BEGIN;"
                            "UPDATE user_bucket_mapping SET sync_status='off';"
                            "CREATE TABLE filler (x BLOB);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < 200) INSERT INTO filler SELECT randomblob(3000) FROM n;"),
                "");
      fs::copy_file(storeFile(), home_.path() / "cut.db");
      fs::copy_file(journal, home_.path() / "cut.db-journal");
      ASSERT_EQ(writer.exec("ROLLBACK"), "");
    }
    fs::rename(home_.path() / "cut.db", storeFile());
    fs::rename(home_.path() / "cut.db-journal", journal);
    const std::string file = fileBytes(storeFile()), hotJournal = fileBytes(journal);
    ASSERT_FALSE(hotJournal.empty());

    vfs_.armPassing(fault.kind, 3, fault.code);
    int failedStarts = 0;
    for (;; ++failedStarts) {
      ASSERT_LT(failedStarts, 4) << "no start ever opened the store";
      auto store = makeStore();
      if (store->initDatabase()) break;
      EXPECT_FALSE(store->isReady());
      EXPECT_EQ(fileBytes(storeFile()), file);
      EXPECT_EQ(fileBytes(journal), hotJournal);
      EXPECT_EQ(damagedFilesAside(), 0u);
    }
    vfs_.disarm();
    EXPECT_GE(failedStarts, 1);
    EXPECT_EQ(damagedFilesAside(), 0u);
    RawDb raw(storeFile());
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.value("SELECT cloud_name || ' ' || sync_status FROM user_bucket_mapping"),
              "Acme on");
    EXPECT_EQ(raw.value("SELECT user_email FROM users"), "me@example.com");
    EXPECT_EQ(raw.value("SELECT count(*) FROM folders"), "1");
    EXPECT_FALSE(raw.hasTable("filler"));
    EXPECT_FALSE(fs::exists(journal));  // played back by the start that could read
  }
}

}  // namespace
}  // namespace filespanel
