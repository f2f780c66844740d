// RecentFileLists: a cloud's recently changed and recently deleted files, newest first, as the
// container's menu shows them. The file events answer it.
#pragma once

#include <string>
#include <vector>

#include "plugin/unbound_notice.h"

namespace filespanel {

struct RecentFiles {
  std::vector<std::u16string> changed;
  std::vector<std::u16string> deleted;
};

class RecentFileLists {
 public:
  virtual ~RecentFileLists() = default;
  // Read under the lists' own lock, so both lists belong to one moment.
  virtual RecentFiles recentFiles(const std::u16string& cloudId) = 0;
};

// Until the file events are bound no file is recent.
class UnboundRecentFileLists : public RecentFileLists {
 public:
  explicit UnboundRecentFileLists(const HostCallbacks* callbacks) : notice_(callbacks) {}
  RecentFiles recentFiles(const std::u16string& cloudId) override {
    notice_.skipped(u"recentFiles", cloudId);
    return {};
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
