// The process the crash test kills: it runs one operation of the local store on the files the
// test prepared under HOME, to be cut off by SIGKILL at a random point. Usage: MODE (see
// crash_plan.h); exits 0 when the operation ran to its end.
#include <unistd.h>

#include <cstring>

#include "crash_plan.h"
#include "foundation/text_utils.h"
#include "store/folder_manager.h"

namespace filespanel::testing::crash {
namespace {

void announceStart() {
  const ssize_t written = write(1, kStarting, std::strlen(kStarting));
  (void)written;
}

int run(const std::string& mode) {
  FileSyncDataManager store;
  if (mode == kMigration) {
    announceStart();
    return store.initDatabase() ? 0 : 2;
  }
  if (!store.initDatabase()) return 2;
  store.setCurrentUser(u"me@example.com", kUserId, u"type1");
  FolderLinks links(nullptr);
  FolderManager manager(store, links, nullptr, StoreAnalytics::none());
  bool done = false;
  if (mode == kSignIn) {
    announceStart();
    done = manager.initFoldersForUser({u"me@example.com", kUserId, u"type1"}, signInClouds(), u"B");
  } else if (mode == kFolderMove) {
    const char* home = getenv("HOME");
    std::vector<FolderMove> moves;
    for (const auto& [cloudId, name] : movedClouds()) {
      moves.push_back({cloudId, UTF8ToNative(moveTarget(home ? home : "").string())});
    }
    announceStart();
    done = manager.moveSyncFolders(moves, CustomLocations::kUpdate);
  }
  store.closeDatabase();
  return done ? 0 : 3;
}

}  // namespace
}  // namespace filespanel::testing::crash

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  return filespanel::testing::crash::run(argv[1]);
}
