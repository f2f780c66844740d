// The database lock: record operations from many threads at once, and re-entry on one thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/text_utils.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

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
        ok = ok && store->getSyncFolderPathForCloudId(cloud, path) && path == u"/f/" + cloud &&
             store->getSyncStatusForCloudId(cloud, status) && status == u"on";
        // A compound operation holds the lock across calls that take it again.
        {
          NamedLockHolder hold(store->databaseLock());
          std::u16string name;
          ok = ok && store->setCloudNameForCloudId(cloud, u"n" + cloud) &&
               store->getCloudNameForCloudId(cloud, name) && name == u"n" + cloud;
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

TEST_F(StoreConcurrencyTest, InitAndCloseRaceWithRecordOperations) {
  auto store = makeStore();
  ASSERT_TRUE(store->initDatabase());
  store->setCurrentUser(u"a@b.c", u"u1", u"");
  std::atomic<bool> stop{false};
  std::atomic<bool> added{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      std::u16string value;
      while (!stop.load()) {
        if (store->addNewRecordInBucketTable(u"b", u"/p")) added.store(true);
        store->getPathForBucketId(u"b", value);
      }
    });
  }
  // On one core the readers may not have run at all before the closing starts; the row they add
  // is read back at the end, so one of them must first have added it to the open store.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!added.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(added.load());
  for (int i = 0; i < 20; ++i) {
    store->closeDatabase();
    EXPECT_TRUE(store->initDatabase());
  }
  stop.store(true);
  for (auto& thread : readers) thread.join();
  std::u16string path;
  EXPECT_TRUE(store->getPathForBucketId(u"b", path));
  EXPECT_EQ(path, u"/p");
}

}  // namespace
}  // namespace filespanel
