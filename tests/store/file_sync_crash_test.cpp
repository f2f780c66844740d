// Power cuts: a process running a migration, a sign-in or a folder move is killed with SIGKILL at
// a random point, over and over. After each cut the records, read from a second connection, are
// those of before or after each transaction, no file of a sync folder is lost, the next start
// opens the store, and running the operation again ends with the records of a run never cut.
//
// FILESPANEL_CRASH_RUNS sets the cuts per operation (3 by default; scripts/crash-loop runs 40 of
// each, 120 in all) and FILESPANEL_CRASH_SEED the random points (else a fresh seed, printed).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "crash_child/crash_plan.h"
#include "folder_trees.h"
#include "old_store_files.h"
#include "store_dump.h"
#include "store_fixture.h"

#ifndef FILESPANEL_CRASH_CHILD
#error "define FILESPANEL_CRASH_CHILD as the path of the built crash child"
#endif

namespace filespanel {
namespace {

namespace crash = testing::crash;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::RawDb;

int crashRuns() {
  const char* runs = getenv("FILESPANEL_CRASH_RUNS");
  return runs ? std::max(1, atoi(runs)) : 3;
}

unsigned crashSeed() {
  const char* seed = getenv("FILESPANEL_CRASH_SEED");
  return seed ? static_cast<unsigned>(strtoul(seed, nullptr, 10)) : std::random_device{}();
}

class StoreCrashTest : public testing::StoreTest,
                       public ::testing::WithParamInterface<const char*> {
 protected:
  std::string mode() const { return GetParam(); }
  fs::path home() const { return home_.path(); }

  // Empties the home and writes the files the operation starts from.
  void prepare() {
    for (const auto& entry : fs::directory_iterator(home())) fs::remove_all(entry.path());
    fs::create_directories(home_.dataHome());
    fs::create_directories(home_.configHome());
    if (mode() == crash::kMigration) {
      testing::writeStoreAtVersion(storeFile(), 1);
      return;
    }
    auto store = makeStore();
    ASSERT_TRUE(store->initDatabase());
    store->setCurrentUser(u"me@example.com", crash::kUserId, u"type1");
    ASSERT_TRUE(store->addNewRecordInUsersTable());
    const auto addCloud = [&](const std::u16string& cloudId, const std::u16string& name,
                              const std::string& folder) {
      const std::u16string bucket = std::u16string(crash::kUserId) + u"_" + cloudId;
      ASSERT_TRUE(store->addNewRecordInUserBucketMappingTable(cloudId, name, bucket, u"on"));
      ASSERT_TRUE(store->addNewRecordInBucketTable(bucket, testing::u16(home() / folder)));
      testing::writeTree(home() / folder, testing::sampleTree(folder));
    };
    if (mode() == crash::kSignIn) {
      addCloud(crash::kKnownCloud, u"Acme", "Tessary Files (Acme)");
    } else {
      for (const auto& [cloudId, folder] : crash::movedClouds()) {
        // The cloud's name gives the folder's: "Tessary Files (One)" is cloud "One"'s.
        const std::string name = folder.substr(15, folder.size() - 16);
        addCloud(cloudId, testing::u16(name), folder);
      }
      fs::create_directories(crash::moveTarget(home()));
    }
    store->closeDatabase();
  }

  // Runs the child on the operation and kills it `delay` after it starts the operation (never
  // when `delay` is negative). True when the kill cut the operation off.
  bool runChild(std::chrono::microseconds delay, Clock::duration* took = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl(FILESPANEL_CRASH_CHILD, FILESPANEL_CRASH_CHILD, mode().c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char line[32] = {};
    const ssize_t got = read(fds[0], line, strlen(crash::kStarting));
    EXPECT_EQ(std::string(line, got > 0 ? static_cast<size_t>(got) : 0), crash::kStarting);
    const Clock::time_point started = Clock::now();
    if (delay.count() >= 0) {
      std::this_thread::sleep_for(delay);
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    if (took) *took = Clock::now() - started;
    if (WIFSIGNALED(status)) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return false;
  }

  size_t damagedFilesAside() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(storeFile().parent_path())) {
      count += entry.path().filename().string().find(".damaged-") != std::string::npos ? 1 : 0;
    }
    return count;
  }

  // The files of every sync folder, wherever the operation may have left them.
  void expectNoFileLost() {
    if (mode() == crash::kSignIn) {
      EXPECT_TRUE(testing::sameTree(testing::readTree(home() / "Tessary Files (Acme)"),
                                    testing::sampleTree("Tessary Files (Acme)")));
    } else if (mode() == crash::kFolderMove) {
      for (const auto& [cloudId, folder] : crash::movedClouds()) {
        const fs::path before = home() / folder, after = crash::moveTarget(home()) / folder;
        // A rename moves the folder whole: it is in one place or the other, never in both.
        EXPECT_NE(fs::exists(before), fs::exists(after)) << folder;
        EXPECT_TRUE(testing::sameTree(testing::readTree(fs::exists(before) ? before : after),
                                      testing::sampleTree(folder)));
      }
    }
  }

  // What a second connection reads right after the cut, before any start: a state some
  // transaction ended in.
  void expectRecordsOfATransactionBoundary() {
    RawDb raw(storeFile());
    ASSERT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    if (mode() == crash::kMigration) {
      const int version =
          std::stoi(raw.value("SELECT value FROM global_data WHERE key='schema_version'"));
      EXPECT_GE(version, 1);
      EXPECT_LE(version, 6);
      // Up to version 5 the clouds are in "folders", from 6 on in "user_bucket_mapping".
      EXPECT_EQ(raw.value(version < 6 ? "SELECT count(*) FROM folders"
                                      : "SELECT count(*) FROM user_bucket_mapping"),
                "2");
      return;
    }
    EXPECT_EQ(raw.value("SELECT count(*) FROM users"), "1");
    if (mode() == crash::kSignIn) {
      const int added = std::stoi(
          raw.value("SELECT count(*) FROM user_bucket_mapping WHERE cloud_name LIKE 'Cloud %'"));
      // The new clouds are one transaction: all of them or none.
      EXPECT_TRUE(added == 0 || added == crash::kNewClouds) << added;
      EXPECT_EQ(raw.value("SELECT sync_status FROM user_bucket_mapping WHERE cloud_name='Acme'"),
                "on");
    }
    // Every cloud with a bucket of its own has its folder row.
    EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping WHERE bucket_id <> 'x' AND "
                        "bucket_id NOT IN (SELECT bucket_id FROM folders)"),
              "0");
  }

  void runCuts() {
    // A run that is never cut gives the records to end with and how long the operation takes.
    prepare();
    Clock::duration took{};
    ASSERT_FALSE(runChild(std::chrono::microseconds(-1), &took));
    const std::string clean = testing::dump(storeFile());
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count() + 1;

    const unsigned seed = crashSeed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> point(0, span + span / 10);
    int cut = 0;
    for (int run = 0; run < crashRuns(); ++run) {
      const long delay = point(random);
      SCOPED_TRACE(mode() + ", seed " + std::to_string(seed) + ", run " + std::to_string(run) +
                   ", kill after " + std::to_string(delay) + " us");
      prepare();
      if (runChild(std::chrono::microseconds(delay))) ++cut;
      expectRecordsOfATransactionBoundary();
      expectNoFileLost();
      {
        auto next = makeStore();
        EXPECT_TRUE(next->initDatabase());
        next->closeDatabase();
      }
      EXPECT_EQ(damagedFilesAside(), 0u);
      // The operation again, as the next sign-in or the user's retry runs it.
      EXPECT_FALSE(runChild(std::chrono::microseconds(-1)));
      EXPECT_EQ(testing::dump(storeFile()), clean);
      expectNoFileLost();
      if (HasFailure()) return;
    }
    RecordProperty("cut", cut);
    std::printf("%s: %d of %d runs cut off (operation takes %ld us), seed %u\n", mode().c_str(),
                cut, crashRuns(), static_cast<long>(span), seed);
  }
};

TEST_P(StoreCrashTest, KilledAtRandomPointsLosesNoRecordAndNoFile) { runCuts(); }

INSTANTIATE_TEST_SUITE_P(Operations, StoreCrashTest,
                         ::testing::Values(crash::kMigration, crash::kSignIn, crash::kFolderMove),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace filespanel
