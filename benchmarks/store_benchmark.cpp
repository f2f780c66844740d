// The sign-in path over the local store: recording a user's clouds (one mapping row and one
// folder row each, in one transaction), the sign-in's own cloud records (names, folder paths, the
// user row) for a user seen for the first time, then reading each cloud's folder and sync status.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "foundation/text_utils.h"
#include "ratio_reporter.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {
namespace {

// A temp home for the store, pointed to by XDG_DATA_HOME while it lives.
class BenchHome {
 public:
  BenchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "store-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    std::filesystem::create_directories(root_ / "home");
  }
  ~BenchHome() { std::filesystem::remove_all(root_); }
  void removeStore() { std::filesystem::remove_all(root_ / "data"); }

 private:
  std::filesystem::path root_;
};

std::u16string cloudId(int i) { return u"6F9619FF-8B86-D011-B42D-" + IntToString(100000 + i); }

// Recorded in one transaction, as a sign-in records its clouds.
void addClouds(FileSyncDataManager& store, int count) {
  store.setCurrentUser(u"user@example.com", u"user1", u"type1");
  FileSyncDataManager::Transaction transaction(store);
  store.addNewRecordInUsersTable();
  for (int i = 0; i < count; ++i) {
    const std::u16string cloud = cloudId(i);
    const std::u16string bucket = u"user1_" + cloud;
    store.addNewRecordInUserBucketMappingTable(cloud, u"Cloud " + IntToString(i), bucket, u"off");
    store.addNewRecordInBucketTable(bucket, u"/home/user/Tessary Files/Cloud " + IntToString(i));
  }
  transaction.commit();
}

void BM_SignInAddClouds(benchmark::State& state) {
  BenchHome home;
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    home.removeStore();
    auto store = std::make_unique<FileSyncDataManager>();
    if (!store->initDatabase()) state.SkipWithError("store not ready");
    state.ResumeTiming();
    addClouds(*store, count);
    state.PauseTiming();
    store->closeDatabase();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SignInAddClouds)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// What a sign-in asks of the store for a user with `count` clouds and no records yet: each cloud's
// folder named and freed, its mapping and folder rows, and the user row.
void BM_SignInCloudRecords(benchmark::State& state) {
  BenchHome home;
  const int count = static_cast<int>(state.range(0));
  std::map<std::u16string, std::u16string> clouds;
  for (int i = 0; i < count; ++i) clouds[cloudId(i)] = u"Cloud " + IntToString(i);
  for (auto _ : state) {
    state.PauseTiming();
    home.removeStore();
    auto store = std::make_unique<FileSyncDataManager>();
    if (!store->initDatabase()) state.SkipWithError("store not ready");
    store->setCurrentUser(u"user@example.com", u"user1", u"type1");
    state.ResumeTiming();
    if (!store->updateCurrentUserCloudsData(clouds)) state.SkipWithError("records not written");
    state.PauseTiming();
    store->closeDatabase();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SignInCloudRecords)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// How the sign-in's cost grows with the number of clouds: ten times the clouds should cost
// about ten times as much.
const bool kAddCloudsGrowth =
    bench::reportRatio("BM_SignInAddClouds/1000", "BM_SignInAddClouds/100");
const bool kCloudRecordsGrowth =
    bench::reportRatio("BM_SignInCloudRecords/1000", "BM_SignInCloudRecords/100");

void BM_ReadCloudFolderAndStatus(benchmark::State& state) {
  BenchHome home;
  const int count = static_cast<int>(state.range(0));
  FileSyncDataManager store;
  if (!store.initDatabase()) state.SkipWithError("store not ready");
  addClouds(store, count);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      std::u16string path, status;
      if (store.getSyncFolderPathForCloudId(cloudId(i), path) != StoreRead::kFound ||
          store.getSyncStatusForCloudId(cloudId(i), status) != StoreRead::kFound) {
        state.SkipWithError("lookup failed");
      }
      benchmark::DoNotOptimize(path);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  store.closeDatabase();
}
BENCHMARK(BM_ReadCloudFolderAndStatus)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace filespanel
