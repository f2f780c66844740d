// The database lock: record operations from many threads at once, and re-entry on one thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "blocked_thread.h"
#include "event_counter.h"
#include "foundation/text_utils.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

using testing::EventCounter;
using testing::RawDb;
using testing::StoreTest;

using StoreConcurrencyTest = StoreTest;

TEST_F(StoreConcurrencyTest, EightThreadsLoseNoWrite) {
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  store->setCurrentUser(u"a@b.c", u"u1", u"");
  constexpr int kThreads = 8;
  constexpr int kCloudsPerThread = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCloudsPerThread; ++i) {
        const std::u16string cloud = u"c" + IntToString(t) + u"_" + IntToString(i);
        const std::u16string bucket = u"u1_" + cloud;
        bool ok = store->addNewRecordInUserBucketMappingTable(cloud, cloud, bucket, u"off") &&
                  store->addNewRecordInBucketTable(bucket, u"/f/" + cloud) &&
                  store->setSyncStatusForCloudId(cloud, u"on");
        std::u16string path, status;
        ok = ok && store->getSyncFolderPathForCloudId(cloud, path) == StoreRead::kFound &&
             path == u"/f/" + cloud &&
             store->getSyncStatusForCloudId(cloud, status) == StoreRead::kFound && status == u"on";
        // A compound operation holds the lock across calls that take it again.
        {
          NamedLockHolder hold(store->databaseLock());
          std::u16string name;
          ok = ok && store->setCloudNameForCloudId(cloud, u"n" + cloud) &&
               store->getCloudNameForCloudId(cloud, name) == StoreRead::kFound &&
               name == u"n" + cloud;
        }
        if (!ok) failures.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  store->closeDatabase();
  RawDb raw(storeFile());
  const std::string total = std::to_string(kThreads * kCloudsPerThread);
  EXPECT_EQ(raw.value("SELECT count(*) FROM user_bucket_mapping WHERE sync_status='on' AND "
                      "cloud_name='n' || cloud_id"),
            total);
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders"), total);
  EXPECT_FALSE(logged(u"Library used incorrectly"));
  EXPECT_FALSE(logged(u"Not able"));
}

// Holds the writers back from starting new operations while the main thread takes the database
// lock: the lock is not fair, and writers that take it again and again keep anyone else waiting
// for seconds.
class WriterGate {
 public:
  void pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
  }
  void resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paused_ = false;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !paused_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
};

struct Writer {
  std::atomic<pid_t> tid{0};
  std::atomic<bool> inOperation{false};
  std::thread thread;
};

// Waits until every writer is inside a record operation and asleep: with the database lock held
// by the caller, those are operations waiting for the lock.
bool everyWriterWaitsForTheLock(const std::vector<std::unique_ptr<Writer>>& writers) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const auto& writer : writers) {
    while (!writer->inOperation.load() || !testing::isBlockedOnFutex(writer->tid.load())) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::yield();
    }
  }
  return true;
}

TEST_F(StoreConcurrencyTest, InitAndCloseRaceWithRecordOperations) {
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  store->setCurrentUser(u"a@b.c", u"u1", u"");
  // Every write has its own bucket, so a write that answered true must be found afterwards, and
  // a read that answers true must give what its thread wrote.
  constexpr int kWriters = 4;
  constexpr int kRounds = 20;
  EventCounter attempts, written;
  WriterGate gate;
  std::atomic<bool> stop{false};
  std::atomic<int> wrongReads{0};
  std::vector<std::unique_ptr<Writer>> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.push_back(std::make_unique<Writer>());
    Writer& writer = *writers.back();
    writer.thread = std::thread([&, t] {
      writer.tid = testing::currentThreadId();
      for (int i = 0; !stop.load(); ++i) {
        gate.pass();
        const std::u16string suffix = IntToString(t) + u"_" + IntToString(i);
        const std::u16string bucket = u"b" + suffix, path = u"/p" + suffix;
        writer.inOperation = true;
        const bool added = store->addNewRecordInBucketTable(bucket, path);
        writer.inOperation = false;
        if (added) written.add();
        std::u16string value;
        writer.inOperation = true;
        const bool read = store->getPathForBucketId(bucket, value) == StoreRead::kFound;
        writer.inOperation = false;
        if (read && value != path) wrongReads.fetch_add(1);
        attempts.add();
      }
    });
  }
  // Each round: a write lands in the open store; the store closes while every writer's operation
  // waits for its lock (each must then find it closed); it opens again after an operation ran
  // into the closed store, while the writers keep trying.
  bool raced = true;
  for (int round = 0; round < kRounds && raced; ++round) {
    raced = written.waitBeyond(written.count());
    gate.pause();
    {
      NamedLockHolder hold(store->databaseLock());
      gate.resume();
      raced = raced && everyWriterWaitsForTheLock(writers);
      store->closeDatabase();
    }
    raced = raced && attempts.waitBeyond(attempts.count());
    EXPECT_TRUE(store->initDatabase());
  }
  stop.store(true);
  gate.resume();
  for (auto& writer : writers) writer->thread.join();
  EXPECT_TRUE(raced) << "the writers did not get where the round needs them within the deadline";
  EXPECT_EQ(wrongReads.load(), 0);
  store->closeDatabase();
  EXPECT_FALSE(logged(u"Library used incorrectly"));

  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders"), std::to_string(written.count()));
  EXPECT_EQ(raw.value("SELECT count(*) FROM folders WHERE path <> '/p' || substr(bucket_id, 2)"),
            "0");
}

}  // namespace
}  // namespace filespanel
