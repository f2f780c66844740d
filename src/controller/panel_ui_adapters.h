// The adapters that bind the session's and the folder manager's ports to the panel's own screens:
// the error list and the folder moves' failure dialog. The global error screen and the clean-up
// dialog keep their unbound notices until their feature is built.
#pragma once

#include <set>
#include <string>

#include "panelui/error_list.h"
#include "panelui/folder_moves.h"
#include "plugin/unbound_notice.h"
#include "session/panel_screens.h"
#include "store/folder_move_reports.h"

namespace filespanel {

class PanelScreensAdapter : public PanelScreens {
 public:
  PanelScreensAdapter(ErrorList& errorList, const HostCallbacks* callbacks)
      : errorList_(errorList), notice_(callbacks) {}

  void showGlobalErrorScreen() override { notice_.skipped(u"showGlobalErrorScreen", u""); }
  void showErrorList(const std::u16string& cloudId) override { errorList_.showErrorList(cloudId); }

 private:
  ErrorList& errorList_;
  UnboundNotice notice_;
};

// The folders that stayed put at sign-in are reported as a move failure no one cloud asked for.
class FolderMoveReportsAdapter : public FolderMoveReports {
 public:
  FolderMoveReportsAdapter(FolderMoves& moves, const HostCallbacks* callbacks)
      : moves_(moves), notice_(callbacks) {}

  void showMoveFailure(const std::set<std::u16string>& failedCloudIds) override {
    moves_.showMoveFailure(u"", failedCloudIds);
  }
  void showCleanUpFailedAfterMove(const std::u16string&) override {
    notice_.skipped(u"showCleanUpFailedAfterMove", u"");
  }

 private:
  FolderMoves& moves_;
  UnboundNotice notice_;
};

}  // namespace filespanel
