// FolderMoveReports: how the folder manager tells the user that sync folders could not be moved,
// or that a folder was copied to its new place but the old one could not be removed.
#pragma once

#include <set>
#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class FolderMoveReports {
 public:
  virtual ~FolderMoveReports() = default;
  // The clouds whose folders stayed where they were in the last move.
  virtual void showMoveFailure(const std::set<std::u16string>& failedCloudIds) = 0;
  // `location` is the old folder, left behind after its copy.
  virtual void showCleanUpFailedAfterMove(const std::u16string& location) = 0;
};

// Until the UI feature is bound nothing is shown.
class UnboundFolderMoveReports : public FolderMoveReports {
 public:
  explicit UnboundFolderMoveReports(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void showMoveFailure(const std::set<std::u16string>& failedCloudIds) override {
    notice_.skipped(u"showMoveFailure", failedCloudIds.empty() ? u"" : *failedCloudIds.begin());
  }
  void showCleanUpFailedAfterMove(const std::u16string&) override {
    notice_.skipped(u"showCleanUpFailedAfterMove", u"");
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
