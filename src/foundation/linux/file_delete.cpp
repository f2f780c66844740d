// Deletion of files and folder trees with read-only handling, from file_utils.h.
//
// Here a read-only entry is one without the owner's write right. Removing a name needs the right
// to write the folder that holds it, not the entry itself, so "clearing read-only" gives the
// owner's write right back to the folder being emptied. The work is done on byte paths so that a
// name that is not UTF-8 cannot keep a tree from being removed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

bool isReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

bool makeWritable(const std::string& path, const struct stat& info) {
  const mode_t wanted = (info.st_mode & 07777) | S_IWUSR | (S_ISDIR(info.st_mode) ? S_IXUSR : 0);
  return ::chmod(path.c_str(), wanted) == 0;
}

bool deleteFile(const std::string& bytes, bool clearReadOnly, LogFn logger) {
  struct stat info {};
  if (::lstat(bytes.c_str(), &info) != 0 && errno == ENOENT) return true;
  if (::unlink(bytes.c_str()) == 0) return true;
  int error = errno;
  const std::string folder = parentOfSystemPath(bytes);
  struct stat folderInfo {};
  if (isAccessDenied(error) && clearReadOnly && ::lstat(folder.c_str(), &folderInfo) == 0 &&
      isReadOnly(folderInfo)) {
    logUtilityTo(logger, kLogTrace, kTag,
                 u"File '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only "
                 u"attr and retry deleting",
                 displayPath(bytes), static_cast<int>(folderInfo.st_mode & 07777));
    if (makeWritable(folder, folderInfo) && ::unlink(bytes.c_str()) == 0) return true;
    error = errno;
  }
  logUtilityTo(logger, kLogError, kTag, u"Failed to delete file: '%s' LastError:%d",
               displayPath(bytes), error);
  return false;
}

// Removes one folder; `outermost` is the call the caller made (the one that logs success).
bool deleteFolder(const std::string& bytes, bool recursive, bool clearReadOnly, bool outermost,
                  std::vector<std::u16string>& failures) {
  const std::u16string folder = displayPath(bytes);
  struct stat info {};
  if (clearReadOnly && ::lstat(bytes.c_str(), &info) == 0 && isReadOnly(info)) {
    logUtility(kLogTrace, kTag,
               u"Directory '%s' is with read-only. Its attribute is: '%d'. UnSetting its "
               u"read-only attr and retry deleting",
               folder, static_cast<int>(info.st_mode & 07777));
    makeWritable(bytes, info);
  }
  if (recursive) {
    // The names are read first and removed after, so the listing never runs over a folder that
    // is changing under it.
    std::vector<std::string> names;
    if (std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(bytes.c_str()), &::closedir);
        listing) {
      while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
    }
    for (const std::string& name : names) {
      const std::string child = childOfSystemPath(bytes, name);
      struct stat childInfo {};
      // A link is removed as a name and never followed.
      if (::lstat(child.c_str(), &childInfo) == 0 && S_ISDIR(childInfo.st_mode)) {
        deleteFolder(child, recursive, clearReadOnly, false, failures);
      } else if (!deleteFile(child, clearReadOnly, nullptr)) {
        logUtility(kLogWarning, kTag, u"File %s failed to delete", displayPath(child));
        failures.push_back(displayPath(child));
      }
    }
  }
  if (::rmdir(bytes.c_str()) == 0) {
    if (outermost) {
      logUtility(kLogInfo, kTag, u"Successfully deleted directory from path: %s. Recursive: %d",
                 folder, recursive ? 1 : 0);
    }
    return true;
  }
  const int error = errno;
  failures.push_back(u"RemoveDirectoryFailed:" + folder);
  logUtility(kLogInfo, kTag, u"Failed to remove directory %s Error %d", folder, error);
  return false;
}

}  // namespace

bool DeleteFilePath(const std::u16string& file, bool clearReadOnly, LogFn logger) {
  std::string bytes;
  if (!toSystemPath(file, bytes)) {
    logUtilityTo(logger, kLogError, kTag, u"Failed to delete file: '%s' LastError:%d", file,
                 static_cast<int>(EINVAL));
    return false;
  }
  return deleteFile(bytes, clearReadOnly, logger);
}

bool DeleteDirectory(const std::u16string& folder, bool recursive, bool clearReadOnly,
                     std::vector<std::u16string>& failures) {
  std::string bytes;
  struct stat info {};
  // A link to a folder is not a folder here: deleting through it would empty its target.
  if (!toSystemPath(folder, bytes) || ::lstat(bytes.c_str(), &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    logUtility(kLogWarning, kTag, u"Directory to delete not present at location '%s'", folder);
    return false;
  }
  return deleteFolder(bytes, recursive, clearReadOnly, true, failures);
}

bool DeleteDirectory(const std::u16string& folder, bool recursive, bool clearReadOnly) {
  std::vector<std::u16string> failures;
  return DeleteDirectory(folder, recursive, clearReadOnly, failures);
}

}  // namespace filespanel
