// PrivateMounts: tmpfs file systems of one test's own, mounted in a mount namespace of the test's
// process so that nothing outlives it (each test runs in its own process). Used where a move must
// cross file systems or run out of space.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace filespanel::testing {

class PrivateMounts {
 public:
  PrivateMounts() = default;
  PrivateMounts(const PrivateMounts&) = delete;
  PrivateMounts& operator=(const PrivateMounts&) = delete;
  ~PrivateMounts() { unmountAll(); }

  // Mounts a tmpfs of `size` at `where` (created). False when the system refuses; refusal() then
  // says why.
  bool mountTmpfs(const std::filesystem::path& where, const std::string& size) {
    std::filesystem::create_directories(where);
    if (!privateNamespace_) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        refusal_ = strerror(errno);
        return false;
      }
      privateNamespace_ = true;
    }
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      refusal_ = strerror(errno);
      return false;
    }
    mounts_.push_back(where);
    return true;
  }
  const std::string& refusal() const { return refusal_; }
  void unmountAll() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    mounts_.clear();
  }

 private:
  bool privateNamespace_ = false;
  std::vector<std::filesystem::path> mounts_;
  std::string refusal_;
};

}  // namespace filespanel::testing
