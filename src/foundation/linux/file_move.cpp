// Moves with a repair of permissions, from file_utils.h.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "foundation/file_utils.h"
#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

enum class Existing { kReplace, kKeep };

// Renames without replacing an existing destination: the kernel refuses atomically where the file
// system supports it; elsewhere a look first narrows the window to the rename itself.
int renameKeeping(const std::string& source, const std::string& destination) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat info {};
  if (::lstat(destination.c_str(), &info) == 0) return EEXIST;
  return std::rename(source.c_str(), destination.c_str()) == 0 ? 0 : errno;
}

// rename(2) replaces an existing destination unless told to keep it; the folders' entries are then
// flushed so the move survives a crash (the write-through of the move).
int moveEntry(const std::string& source, const std::string& destination, Existing existing) {
  if (existing == Existing::kKeep) {
    if (const int error = renameKeeping(source, destination); error != 0) return error;
  } else if (std::rename(source.c_str(), destination.c_str()) != 0) {
    return errno;
  }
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

namespace {

bool renameWithRepair(const std::u16string& source, const std::u16string& destination,
                      Existing existing) {
  std::string from, to;
  if (!toSystemPath(source, from) || !toSystemPath(destination, to)) {
    logUtility(kLogError, kTag, u"Failed to rename path '%s' to '%s'. LastError: %d", source,
               destination, static_cast<int>(EINVAL));
    return false;
  }
  int error = moveEntry(from, to, existing);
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
    error = moveEntry(from, to, existing);
    if (error == 0) return true;
  }
  // Across file systems (EXDEV) the move fails here and the caller copies and deletes.
  logUtility(kLogError, kTag, u"Failed to rename path '%s' to '%s'. LastError: %d", source,
             destination, error);
  return false;
}

}  // namespace

bool RenamePath(const std::u16string& source, const std::u16string& destination) {
  return renameWithRepair(source, destination, Existing::kReplace);
}

bool RenamePathWithoutReplace(const std::u16string& source, const std::u16string& destination) {
  return renameWithRepair(source, destination, Existing::kKeep);
}

}  // namespace filespanel
