// Copies of files and folder trees, and folder creation, from file_utils.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

bool isRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies the bytes of one regular file over `to` (created or truncated, never through a link),
// gives the copy the source's permissions plus the owner's write right (no read-only copy), and
// flushes it to disk. Anything but a regular file is refused: opening a FIFO would block. Answers
// 0 or the error number; a partly written copy is removed.
int copyRegularFile(const std::string& from, const std::string& to, bool followSourceLink) {
  const int sourceFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followSourceLink ? 0 : O_NOFOLLOW);
  ScopedFd source(::open(from.c_str(), sourceFlags));
  if (!source.valid()) return errno;
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  ScopedFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!target.valid()) return errno;
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer.get(), 1 << 16);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    if (!writeAllBytes(target.get(), buffer.get(), static_cast<size_t>(got))) {
      error = errno;
      break;
    }
  }
  if (error == 0 && ::fchmod(target.get(), (info.st_mode & 0777) | S_IWUSR) != 0) error = errno;
  if (error == 0 && ::fsync(target.get()) != 0) error = errno;
  if (!target.close() && error == 0) error = errno;
  if (error != 0) ::unlink(to.c_str());
  return error;
}

// Recreates a symbolic link as a link: the tree copy never follows one, so a link cannot pull
// outside files in or loop.
int copyLink(const std::string& from, const std::string& to) {
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = ::readlink(from.c_str(), target.data(), target.size() - 1);
  if (length < 0) return errno;
  target[static_cast<size_t>(length)] = '\0';
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return EISDIR;
    if (::unlink(to.c_str()) != 0) return errno;
  }
  return ::symlink(target.data(), to.c_str()) == 0 ? 0 : errno;
}

// mkdir that accepts a folder already there (but not a link or file in its place).
int makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return isRealFolder(path) ? 0 : ENOTDIR;
  return error;
}

// Gives the owner rights on what blocks writing `path`: the entry itself when it exists, else the
// folder that is to receive it.
bool repairWriteAccess(const std::string& path) {
  struct stat info {};
  std::u16string target;
  const std::string where = ::lstat(path.c_str(), &info) == 0 ? path : parentOfSystemPath(path);
  return fromSystemPath(where, target) && GrantAdministratorsAccess(target);
}

DIR* openFolderListing(const std::string& path, bool followLink) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return nullptr;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) ::close(fd);
  return listing;
}

bool failCopy(const std::string& from, const std::string& to, int error) {
  logUtility(kLogError, kTag, u"Failed to copy '%s' to '%s'. LastError: %d", displayPath(from),
             displayPath(to), error);
  return false;
}

// Makes the copy of one entry of a tree by its kind: a folder is only created (the walk lists it
// later), a link is recreated as a link, anything else is copied as a regular file. Where rights
// are missing and repairs are allowed, the owner is given them and the step is tried once more.
// False, with the failure logged, when the entry could not be copied.
bool copyTreeEntry(const std::string& from, const std::string& to, mode_t mode,
                   bool repairPermissions) {
  int error;
  if (S_ISDIR(mode)) {
    error = makeFolder(to);
    if (isAccessDenied(error) && repairPermissions) {
      if (!repairWriteAccess(to)) return failCopy(from, to, errno);
      error = makeFolder(to);
    }
  } else if (S_ISLNK(mode)) {
    error = copyLink(from, to);
    if (isAccessDenied(error) && repairPermissions && repairWriteAccess(to)) {
      error = copyLink(from, to);
    }
  } else {
    error = copyRegularFile(from, to, false);
    if (isAccessDenied(error) && repairPermissions && repairWriteAccess(to)) {
      error = copyRegularFile(from, to, false);
    }
  }
  return error == 0 || failCopy(from, to, error);
}

bool canonical(const std::string& path, std::string& resolved) {
  std::unique_ptr<char, void (*)(void*)> result(::realpath(path.c_str(), nullptr), &std::free);
  if (!result) return false;
  resolved = result.get();
  return true;
}

}  // namespace

bool CreateDirectoryPath(const std::u16string& folder) {
  std::string bytes;
  struct stat info {};
  if (!toSystemPath(folder, bytes)) return false;
  if (::stat(bytes.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  int error = 0;
  for (size_t slash = bytes.find('/', 1);; slash = bytes.find('/', slash + 1)) {
    const std::string prefix = bytes.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) error = errno;
    if (slash == std::string::npos) break;
  }
  if (::stat(bytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  logUtility(kLogError, kTag, u"SHCreateDirectoryEx failed. Error: %d", error ? error : ENOTDIR);
  return false;
}

void FlushFileToDisk(const std::u16string& file) {
  std::string bytes;
  if (!toSystemPath(file, bytes)) return;
  ScopedFd fd(::open(bytes.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.valid()) ::fsync(fd.get());
}

bool CopyFileFromSourceToDestination(const std::u16string& source,
                                     const std::u16string& destination) {
  std::string from, to;
  struct stat info {};
  if (!toSystemPath(source, from) || ::stat(from.c_str(), &info) != 0) {
    logUtility(kLogError, kTag, u"Source file does not exist in CopyFileFromSourceToDestination");
    return false;
  }
  if (!toSystemPath(destination, to)) return false;
  if (PathExists(destination) && !DeleteFilePath(destination, true)) return false;
  std::u16string folder = destination;
  if (RemoveFileSpec(folder) && !folder.empty()) CreateDirectoryPath(folder);
  const int error = copyRegularFile(from, to, true);
  if (error != 0) {
    logUtility(kLogError, kTag, u"Failed to copy file at the destination:'%s'. LastError: %d",
               destination, error);
    return false;
  }
  return true;
}

bool CopyDirectoryTree(const std::u16string& source, const std::u16string& destination,
                       bool repairPermissions) {
  std::string rootFrom, rootTo;
  if (!toSystemPath(source, rootFrom) || !toSystemPath(destination, rootTo)) return false;
  // Last in, first out: the tree is walked without recursion, so its depth cannot exhaust the
  // stack.
  std::vector<std::pair<std::string, std::string>> pending{{rootFrom, rootTo}};
  bool root = true;
  while (!pending.empty()) {
    const auto [fromFolder, toFolder] = pending.back();
    pending.pop_back();
    std::unique_ptr<DIR, int (*)(DIR*)> listing(openFolderListing(fromFolder, root), &::closedir);
    root = false;
    if (!listing) return failCopy(fromFolder, toFolder, errno);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing.get());
      if (entry == nullptr) {
        if (errno != 0) return failCopy(fromFolder, toFolder, errno);
        break;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string from = childOfSystemPath(fromFolder, name);
      const std::string to = childOfSystemPath(toFolder, name);
      struct stat info {};
      if (::fstatat(::dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return failCopy(from, to, errno);
      }
      if (S_ISDIR(info.st_mode)) pending.emplace_back(from, to);
      if (!copyTreeEntry(from, to, info.st_mode, repairPermissions)) return false;
    }
  }
  return true;
}

bool CopyDirectory(const std::u16string& source, const std::u16string& destination) {
  std::string from, to;
  struct stat info {};
  if (!toSystemPath(source, from) || ::stat(from.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return false;
  }
  if (!toSystemPath(destination, to)) return false;
  if ((::stat(to.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) &&
      !CreateDirectoryPath(destination)) {
    return false;
  }
  // A destination inside the source would be copied into itself without end.
  std::string realFrom, realTo;
  if (!canonical(from, realFrom) || !canonical(to, realTo)) return false;
  if (realTo == realFrom || realTo.compare(0, realFrom.size() + 1, realFrom + "/") == 0 ||
      realFrom == "/") {
    logUtility(kLogError, kTag, u"Cannot copy folder '%s' into itself at '%s'", source,
               destination);
    return false;
  }
  return CopyDirectoryTree(source, destination, true);
}

}  // namespace filespanel
