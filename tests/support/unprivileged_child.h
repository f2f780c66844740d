// Runs a piece of a test in a forked child process that has given up root, so that permission
// bits refuse what they would refuse a user (root bypasses them). The child reports the checks
// that failed as text; an empty text means every check held.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace filespanel::testing {

// The account the child runs as ("nobody").
inline constexpr unsigned kUnprivilegedId = 65534;

// Collects failed checks inside the child.
class ChildChecks {
 public:
  void expect(bool condition, const std::string& what) {
    if (!condition) failures_ += what + "\n";
  }
  const std::string& failures() const { return failures_; }

 private:
  std::string failures_;
};

// Forks and runs `body` in the child as it is (for limits that should not outlive the body, such
// as a file size limit). Answers the failures the body recorded, or a text naming how the child
// ended abnormally.
std::string runInChild(const std::function<void(ChildChecks&)>& body);

// Forks, drops to kUnprivilegedId (when running as root) and runs `body`. Answers the failures
// the body recorded, or a text naming how the child ended abnormally.
std::string runUnprivileged(const std::function<void(ChildChecks&)>& body);

// Makes `folder` (created when missing) belong to the unprivileged account and lets that account
// reach it through its parent folders up to the temp home.
void handToUnprivileged(const std::filesystem::path& home, const std::filesystem::path& folder);

}  // namespace filespanel::testing
