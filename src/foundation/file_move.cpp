// Moves with a repair of permissions, from file_utils.h.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/system_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

// rename(2) replaces an existing destination; the folders' entries are then flushed so the move
// survives a crash (the write-through of the move).
int moveWithReplace(const std::string& source, const std::string& destination) {
  if (std::rename(source.c_str(), destination.c_str()) != 0) return errno;
  const std::string to = parentOfSystemPath(destination);
  const std::string from = parentOfSystemPath(source);
  syncFolder(to);
  if (from != to) syncFolder(from);
  return 0;
}

}  // namespace

bool GrantAdministratorsAccess(const std::u16string& path) {
  std::string bytes;
  struct stat info {};
  if (!toSystemPath(path, bytes) || ::lstat(bytes.c_str(), &info) != 0) return false;
  // chmod follows links; a link's target may lie outside the folder being repaired.
  if (S_ISLNK(info.st_mode)) {
    errno = ELOOP;
    return false;
  }
  // Search rights matter for folders only; a file does not become executable.
  mode_t wanted = (info.st_mode & 07777) | S_IRUSR | S_IWUSR;
  if (S_ISDIR(info.st_mode)) wanted |= S_IXUSR;
  return ::chmod(bytes.c_str(), wanted) == 0;
}

bool RenamePath(const std::u16string& source, const std::u16string& destination) {
  std::string from, to;
  if (!toSystemPath(source, from) || !toSystemPath(destination, to)) {
    logUtility(kLogError, kTag, u"Failed to rename path '%s' to '%s'. LastError: %d", source,
               destination, static_cast<int>(EINVAL));
    return false;
  }
  int error = moveWithReplace(from, to);
  if (error == 0) return true;
  if (isAccessDenied(error)) {
    logUtility(kLogInfo, u"",
               u"Failed to rename path '%s' to '%s'. Trying to set administrative permissions.",
               source, destination);
    if (!GrantAdministratorsAccess(source)) {
      logUtility(kLogError, kTag, u"Failed to set permissions for path '%s'. LastError: %d", source,
                 static_cast<int>(errno));
      return false;
    }
    logUtility(kLogInfo, kTag, u"Trying to back up folder '%s' after setting permissions", source);
    error = moveWithReplace(from, to);
    if (error == 0) return true;
  }
  // Across file systems (EXDEV) the move fails here and the caller copies and deletes.
  logUtility(kLogError, kTag, u"Failed to rename path '%s' to '%s'. LastError: %d", source,
             destination, error);
  return false;
}

}  // namespace filespanel
