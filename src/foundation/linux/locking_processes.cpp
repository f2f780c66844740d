#include "foundation/locking_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/bounded_watcher.h"
#include "foundation/linux/system_path.h"

namespace filespanel {
namespace {

using Holdings = std::vector<std::pair<std::string, std::string>>;  // (locked path, image)

bool isInside(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

bool readLink(const std::string& link, std::string& target) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return false;
  target.assign(buffer.data(), static_cast<size_t>(length));
  return true;
}

bool readSmallFile(const std::string& path, std::string& content) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  return readAllBytes(fd.get(), content);
}

// The path field of one maps line: after five fields, separated by blanks; the kernel writes a
// line break inside a name as "\012".
std::string mappedPath(const std::string& line) {
  size_t position = 0;
  for (int field = 0; field < 5; ++field) {
    position = line.find(' ', position);
    if (position == std::string::npos) return {};
    while (position < line.size() && line[position] == ' ') ++position;
  }
  std::string path = line.substr(position);
  if (path.empty() || path[0] != '/') return {};
  for (size_t escape = path.find("\\012"); escape != std::string::npos;
       escape = path.find("\\012", escape + 1)) {
    path.replace(escape, 4, "\n");
  }
  return path;
}

std::string imageOf(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::string image;
  if (readLink(base + "/exe", image)) return image;
  if (readSmallFile(base + "/comm", image)) {
    while (!image.empty() && image.back() == '\n') image.pop_back();
  }
  return image;
}

// Everything one process holds inside the folder. May block in the kernel (a process stuck with
// its memory map locked); it runs on the watcher.
Holdings probe(pid_t pid, const std::string& folder) {
  Holdings found;
  const std::string base = "/proc/" + std::to_string(pid);
  std::vector<std::string> paths;
  if (std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir((base + "/fd").c_str()), &::closedir);
      fds) {
    while (const dirent* entry = ::readdir(fds.get())) {
      if (entry->d_name[0] == '.') continue;
      std::string target;
      if (readLink(base + "/fd/" + entry->d_name, target) && isInside(target, folder)) {
        paths.push_back(std::move(target));
      }
    }
  }
  std::string maps;
  if (readSmallFile(base + "/maps", maps)) {
    size_t start = 0;
    while (start < maps.size()) {
      size_t end = maps.find('\n', start);
      if (end == std::string::npos) end = maps.size();
      std::string path = mappedPath(maps.substr(start, end - start));
      if (!path.empty() && isInside(path, folder)) paths.push_back(std::move(path));
      start = end + 1;
    }
  }
  if (paths.empty()) return found;
  const std::string image = imageOf(pid);
  for (std::string& path : paths) found.emplace_back(std::move(path), image);
  return found;
}

bool listProcesses(std::vector<pid_t>& pids) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    const char* name = entry->d_name;
    if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (*end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  return true;
}

}  // namespace

bool findLockingProcesses(const std::u16string& folder, LockReport& report) {
  std::string bytes;
  if (!toSystemPath(folder, bytes)) return false;
  // The kernel names held files by their real paths, so the folder is compared in that form.
  std::unique_ptr<char, void (*)(void*)> real(::realpath(bytes.c_str(), nullptr), &std::free);
  if (!real) return false;
  const std::string resolved = real.get();
  auto pids = std::make_shared<std::vector<pid_t>>();
  if (!listProcesses(*pids)) return false;
  const auto results = BoundedWatcher<Holdings>::runEach(
      pids->size(), [pids, resolved](size_t index) { return probe((*pids)[index], resolved); },
      kLockProbeBound, kLockWatcherEndBound);
  for (const auto& result : results) {
    if (!result) continue;
    for (const auto& [path, image] : *result) report[displayPath(path)] = displayPath(image);
  }
  return true;
}

}  // namespace filespanel
