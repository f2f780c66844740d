// Opens damaged filesync.db files through the store, as a start of the plug-in finds them: the
// input's bytes are the file (the seeds are valid databases at the current and an older schema
// version, so the mutations are damaged databases more often than noise). The store must end
// usable or cleanly unready, its record operations must answer without a crash whatever the file
// held, and a usable file must be found again within two more starts, whatever this one left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "store/file_sync_data_manager.h"
#include "temp_home.h"

using filespanel::FileSyncDataManager;
namespace fs = std::filesystem;

namespace {

filespanel::testing::TempHome* g_home = nullptr;

fs::path storeFolder() { return g_home->dataHome() / "Quorvin" / "OOBE"; }

// Whatever a read answers is fine here; only a crash, a leak or a hang is a finding.
void anyOutcome(filespanel::StoreRead) {}

// The reads and record writes of a sign-in. Nothing here moves a folder: the operations that do
// (a cloud's new name, the public cloud's bucket, making room for a folder) move whatever folder
// the file records, and libFuzzer learns the home's own path from the comparisons it watches, so
// a damaged file soon names the folders around the fuzzer's home.
void useStore(FileSyncDataManager& store) {
  store.setCurrentUser(u"a@b.test", u"u1", u"type1");
  std::u16string text, other;
  std::map<std::u16string, std::u16string> folders;
  anyOutcome(store.getSyncFoldersForCurrentUser(folders));
  for (const auto& [cloudId, path] : folders) {
    anyOutcome(store.getCloudNameAndPathForCloudId(cloudId, text, other));
    anyOutcome(store.getSyncStatusForCloudId(cloudId, text));
    anyOutcome(store.getCustomFolderPathForCloudId(cloudId, text));
    anyOutcome(store.getFavoriteForCloudId(cloudId, text));
    anyOutcome(store.isPathOfKnownUser(path));
  }
  anyOutcome(store.isCurrentUserKnown());
  store.addNewRecordInUsersTable();
  anyOutcome(store.getActiveUserId(text));
  store.addNewRecordInUserBucketMappingTable(u"c1", u"Acme", u"u1_c1", u"on");
  store.addNewRecordInBucketTable(u"u1_c1", u"/nowhere/Tessary Files (Acme)");
  store.setSyncStatusForCloudId(u"c1", u"paused");
  store.setCloudNameForCloudId(u"c1", u"Acme 2");
  anyOutcome(store.getSyncFolderPathForCloudId(u"c1", text));
  store.setSyncFolderPathForCloudId(u"c1", u"/nowhere/Tessary Files (Acme 2)");
  store.addNewRecordInCustomFolderLocationsTable(u"c1", u"/nowhere");
  store.deleteCustomFolderRecordForCloudId(u"c1");
  store.resetFavoritesForCurrentUser();
  store.saveActiveUserId();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_home = new filespanel::testing::TempHome();
  std::atexit([] { delete g_home; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ignored;
  fs::remove_all(storeFolder(), ignored);
  fs::create_directories(storeFolder());
  {
    std::ofstream out(storeFolder() / "filesync.db", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    FileSyncDataManager store;
    const bool ready = store.initDatabase();
    if (ready != store.isReady()) __builtin_trap();
    useStore(store);
    store.closeDatabase();
  }
  // A damage that start did not see may be found by the next one, which removes the file; the
  // start after it must find a usable one.
  bool ready = false;
  for (int start = 0; start < 2 && !ready; ++start) {
    FileSyncDataManager next;
    ready = next.initDatabase();
    if (ready) useStore(next);
    next.closeDatabase();
  }
  if (!ready) __builtin_trap();
  return 0;
}
