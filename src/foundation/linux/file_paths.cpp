// Path helpers and known folders of file_utils.h.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// $HOME, else the account's home folder from the user database.
std::string homeFolder() {
  std::string home = environmentValue("HOME");
  if (!home.empty() && home.front() == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative values are invalid
// and ignored), else the fallback below the home folder.
std::string xdgFolder(const char* variable, const char* belowHome) {
  std::string value = environmentValue(variable);
  if (!value.empty() && value.front() == '/') return value;
  std::string home = homeFolder();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty()) return {};
  return (home == "/" ? home : home + "/") + belowHome;
}

bool isSeparator(char16_t c) { return c == kPathSeparator; }

void trimTrailingSeparators(std::u16string& path) {
  while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
}

bool isNetworkFileSystem(__fsword_t type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x564CUL:      // NCP
    case 0x73757245UL:  // Coda
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x0BD00BD0UL:  // Lustre
    case 0x13661366UL:  // OrangeFS
    case 0x47504653UL:  // GPFS
      return true;
    default:
      return false;
  }
}

}  // namespace

bool GetKnownFolderPath(KnownFolder folder, std::u16string& path) {
  std::string bytes;
  switch (folder) {
    case KnownFolder::kUserProfile:
      bytes = homeFolder();
      break;
    case KnownFolder::kRoamingAppData:
      bytes = xdgFolder("XDG_CONFIG_HOME", ".config");
      break;
    case KnownFolder::kLocalAppData:
      bytes = xdgFolder("XDG_DATA_HOME", ".local/share");
      break;
    case KnownFolder::kProgramFilesCommon:
      bytes = environmentValue("FILESPANEL_PROGRAM_FILES");
      if (bytes.empty()) bytes = "/opt";
      break;
  }
  std::u16string converted;
  if (bytes.empty() || !fromSystemPath(bytes, converted)) return false;
  if (converted.size() > 1 && isSeparator(converted.back())) converted.pop_back();
  path = converted;
  return true;
}

bool NormalizePathSeparators(std::u16string& path) {
  if (path.empty()) return false;
  // "/" already is the separator here; a backslash is an ordinary name character and stays.
  trimTrailingSeparators(path);
  return true;
}

bool RemoveFileSpec(std::u16string& path) {
  std::u16string parent = path;
  trimTrailingSeparators(parent);
  const size_t slash = parent.rfind(kPathSeparator);
  if (parent.empty() || parent == u"/") {
    logUtility(kLogError, kTag, u"Failed to remove file spec error: %d", static_cast<int>(EINVAL));
    return false;
  }
  if (slash == std::u16string::npos) {
    parent.clear();
  } else {
    parent.erase(slash == 0 ? 1 : slash);
    trimTrailingSeparators(parent);
  }
  path = parent;
  return true;
}

bool AppendPath(const std::u16string& folder, const std::u16string& name, std::u16string& joined) {
  if (folder.empty() || name.empty()) return false;
  // The name stays below the folder: a leading separator does not restart at the root, and a ".."
  // component, which would climb out of the folder, is refused.
  size_t start = 0;
  while (start < name.size() && isSeparator(name[start])) ++start;
  std::u16string rest = name.substr(start);
  size_t from = 0;
  while (from <= rest.size()) {
    size_t end = rest.find(kPathSeparator, from);
    if (end == std::u16string::npos) end = rest.size();
    if (rest.compare(from, end - from, u"..") == 0) return false;
    from = end + 1;
  }
  std::u16string result = folder;
  trimTrailingSeparators(result);
  if (!rest.empty()) {
    if (!isSeparator(result.back())) result.push_back(kPathSeparator);
    result += rest;
  }
  joined = result;
  return true;
}

bool PathExists(const std::u16string& path) {
  std::string bytes;
  struct stat info {};
  return toSystemPath(path, bytes) && ::lstat(bytes.c_str(), &info) == 0;
}

bool IsDirectoryPath(const std::u16string& path) {
  std::string bytes;
  struct stat info {};
  return toSystemPath(path, bytes) && ::stat(bytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsEmptyDirectory(const std::u16string& path) {
  std::string bytes;
  if (!toSystemPath(path, bytes)) return false;
  std::error_code error;
  if (!std::filesystem::is_directory(bytes, error) || error) return false;
  const bool empty = std::filesystem::is_empty(bytes, error);
  return !error && empty;
}

bool ListDirectoryNames(const std::u16string& folder, std::vector<std::u16string>& names) {
  std::string bytes;
  if (!toSystemPath(folder, bytes)) return false;
  DIR* listing = ::opendir(bytes.c_str());
  if (listing == nullptr) return false;
  names.clear();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    std::u16string text;
    if (name != "." && name != ".." && fromSystemPath(name, text)) names.push_back(text);
  }
  ::closedir(listing);
  return true;
}

bool GetRegularFileSize(const std::u16string& path, uint64_t& size) {
  std::string bytes;
  struct stat info {};
  if (!toSystemPath(path, bytes)) {
    errno = EINVAL;
    return false;
  }
  if (::stat(bytes.c_str(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool ReadFileBytes(const std::u16string& path, std::string& bytes) {
  std::string name;
  if (!toSystemPath(path, name)) return false;
  ScopedFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  std::string content;
  if (!fd.valid() || !readAllBytes(fd.get(), content)) return false;
  bytes = std::move(content);
  return true;
}

std::u16string GetFileNameFromPath(const std::u16string& path) {
  std::u16string trimmed = path;
  trimTrailingSeparators(trimmed);
  const size_t slash = trimmed.rfind(kPathSeparator);
  if (slash == std::u16string::npos || trimmed == u"/") return trimmed;
  return trimmed.substr(slash + 1);
}

bool ResolvePath(const std::u16string& path, std::u16string& resolved) {
  std::string bytes;
  if (!toSystemPath(path, bytes) || bytes.front() != '/') return false;
  std::error_code error;
  std::string result = std::filesystem::weakly_canonical(bytes, error).string();
  if (error || result.empty()) return false;
  std::u16string converted;
  if (!fromSystemPath(result, converted)) return false;
  trimTrailingSeparators(converted);
  resolved = converted;
  return true;
}

bool IsSameOrInsidePath(const std::u16string& path, const std::u16string& folder) {
  std::u16string inner = path;
  std::u16string outer = folder;
  trimTrailingSeparators(inner);
  trimTrailingSeparators(outer);
  if (inner.empty() || outer.empty()) return false;
  if (inner == outer) return true;
  if (outer == u"/") return isSeparator(inner.front());
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         isSeparator(inner[outer.size()]);
}

bool IsNetworkPath(const std::u16string& path) {
  std::string bytes;
  if (!toSystemPath(path, bytes)) return false;
  // A path not created yet lies on the file system of its nearest existing folder.
  for (;;) {
    struct statfs info {};
    if (::statfs(bytes.c_str(), &info) == 0) return isNetworkFileSystem(info.f_type);
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::string parent = parentOfSystemPath(bytes);
    if (parent == bytes) return false;
    bytes = parent;
  }
}

}  // namespace filespanel
