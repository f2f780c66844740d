// Hiding, un-hiding and opening folders, from file_utils.h. A folder is hidden when its name is a
// line of the ".hidden" file in its parent folder, the list the desktop's file managers read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"
#include "foundation/mutex.h"
#include "foundation/opener.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

// Two threads updating the same list would lose one update; the lists are small and rarely
// written, so one guard for all of them is enough.
Mutex g_hiddenListMutex;

bool isFolder(const std::u16string& folder, std::string& bytes) {
  struct stat info {};
  return toSystemPath(folder, bytes) && ::stat(bytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads the list as bytes (lines of other names are kept as they are, whatever their encoding).
// A missing list is empty; anything but a regular file is refused so a FIFO cannot block us.
bool readList(const std::string& path, std::vector<std::string>& lines) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return errno == ENOENT;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string content;
  if (!readAllBytes(fd.get(), content)) return false;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Replaces the list atomically (a new file renamed over the old one); an empty list is removed.
bool writeList(const std::string& folder, const std::string& path,
               const std::vector<std::string>& lines) {
  if (lines.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  std::string content;
  for (const std::string& line : lines) content += line + "\n";
  std::string temporary = folder + "/.hidden.XXXXXX";
  ScopedFd fd(::mkstemp(temporary.data()));
  if (!fd.valid()) return false;
  bool written = ::fchmod(fd.get(), 0644) == 0;
  written = written && writeAllBytes(fd.get(), content);
  written = written && ::fsync(fd.get()) == 0;
  written = fd.close() && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

bool updateHiddenList(const std::u16string& folder, const std::string& bytes, bool hide) {
  std::string trimmed = bytes;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string parent = parentOfSystemPath(trimmed);
  const size_t slash = trimmed.rfind('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "/" || name == "." || name == ".." ||
      name.find('\n') != std::string::npos || name.find('\r') != std::string::npos) {
    // A line break would list other names; the root and the dot names have no entry to list.
    logUtility(kLogError, kTag, u"Cannot list folder '%s' in the hidden list", folder);
    return false;
  }
  const std::string listPath = parent + "/.hidden";
  MutexLock lock(g_hiddenListMutex);
  std::vector<std::string> lines;
  if (!readList(listPath, lines)) {
    logUtility(kLogError, kTag, u"Failed to read the hidden list '%s'. LastError: %d",
               displayPath(listPath), static_cast<int>(errno));
    return false;
  }
  const size_t before = lines.size();
  std::erase(lines, name);
  const bool listed = lines.size() != before;
  if (hide) lines.push_back(name);
  const bool unchanged = hide ? listed && lines.size() == before : !listed;
  if (unchanged) return true;  // the list stays as it was, untouched
  if (!writeList(parent, listPath, lines)) {
    logUtility(kLogError, kTag, u"Failed to update the hidden list '%s'. LastError: %d",
               displayPath(listPath), static_cast<int>(errno));
    return false;
  }
  return true;
}

}  // namespace

bool HideDirectory(const std::u16string& folder) {
  std::string bytes;
  if (!isFolder(folder, bytes)) {
    logUtility(kLogWarning, kTag, u"Directory to hide not present at location '%s'", folder);
    return false;
  }
  return updateHiddenList(folder, bytes, true);
}

bool UnhideDirectory(const std::u16string& folder) {
  std::string bytes;
  if (!isFolder(folder, bytes)) {
    logUtility(kLogWarning, kTag, u"Directory to un-hide not present at location '%s'", folder);
    return false;
  }
  return updateHiddenList(folder, bytes, false);
}

bool OpenDirectory(const std::u16string& folder) {
  std::string bytes;
  if (!isFolder(folder, bytes)) {
    logUtility(kLogWarning, kTag, u"Directory to open not present at location '%s'", folder);
    return false;
  }
  // An absolute path begins with "/", so the opener cannot read a name such as "-x" as an option.
  std::unique_ptr<char, void (*)(void*)> absolute(::realpath(bytes.c_str(), nullptr), &std::free);
  if (!absolute) return false;
  return launchOpener(absolute.get());
}

}  // namespace filespanel
