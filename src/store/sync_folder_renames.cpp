/*
 * Moves folders by renaming them, under the rule that an occupied target is not replaced.
 * archivedName builds the numbered names that archivedPathFor and archiveFolder try in turn.
 * renamePathToPath turns to archivedPathFor when its destination is occupied; otherwise it waits,
 * retries and logs who holds the files.
 */
#include "store/sync_folder_renames.h"

#include "foundation/file_utils.h"
#include "foundation/locking_processes.h"
#include "foundation/log_sink.h"
#include "foundation/text_utils.h"

namespace filespanel {
namespace {

template <typename... Args>
void log(int32_t level, const char16_t* format, const Args&... args) {
  writeLog(utilityLogSink(), level, kComponentPanel, u"FileSyncUtils", format, args...);
}

// Trailing separators are dropped first, so with "/" as separator "/a/b/" and 2 give "/a/b
// (archived) (2)" and not a name inside the folder.
std::u16string archivedName(const std::u16string& path, int number) {
  std::u16string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == kPathSeparator) trimmed.pop_back();
  return trimmed + u" (archived) (" + IntToString(number) + u")";
}

}  // namespace

std::u16string archivedPathFor(const std::u16string& path) {
  // Numbers 1 to 99 are looked up and 100 is returned without a look, so the caller's move must be
  // one that refuses an occupied name.
  for (int number = 1; number < kMaxArchiveNumber; ++number) {
    std::u16string candidate = archivedName(path, number);
    if (!PathExists(candidate)) return candidate;
  }
  return archivedName(path, kMaxArchiveNumber);
}

bool archiveFolder(const std::u16string& path) {
  for (int number = 1; number <= kMaxArchiveNumber; ++number) {
    const std::u16string candidate = archivedName(path, number);
    // The move never replaces: a name taken after the look is refused, not overwritten.
    if (!PathExists(candidate) && RenamePathWithoutReplace(path, candidate)) return true;
  }
  return false;
}

bool renamePathToPath(const std::u16string& source, const std::u16string& destination,
                      std::u16string& finalPath) {
  if (RenamePathWithoutReplace(source, destination)) {
    finalPath = destination;
    return true;
  }
  log(kLogWarning,
      u"Our renamePathToPath api failed. We should try one more time after 500 millisecods");
  // An occupied destination is settled before the pause, since waiting is meant for a source that
  // is held for a moment.
  if (PathExists(destination)) {
    log(kLogWarning,
        u"Our renamePathToPath api failed because we already have the folder with same name in "
        u"destination, we will rename it with (archived) (no.)");
    const std::u16string archived = archivedPathFor(destination);
    // finalPath is written on success alone, so a false return leaves the caller's value as it
    // was.
    if (!RenamePathWithoutReplace(source, archived)) return false;
    finalPath = archived;
    return true;
  }
  Clock::sleepFor(kRenameRetryDelay);
  if (RenamePathWithoutReplace(source, destination)) {
    finalPath = destination;
    return true;
  }
  LockReport report;
  findLockingProcesses(source, report);
  for (const auto& [file, image] : report) {
    log(kLogWarning,
        u"The fileName : %s is locked by the process : %s and therfore our rename api got failed",
        file, image);
  }
  log(kLogInfo,
      u"Our TYF is locked and therefore not able to be renamed and we are trying copy and delete "
      u"operation in this case");
  return false;
}

}  // namespace filespanel
