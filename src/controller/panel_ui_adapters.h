// The adapters that bind the session's, the folder manager's and the dialogs' ports to the
// panel's own screens: the global error screen, the error list, the folder moves and the
// clean-up dialog.
#pragma once

#include <set>
#include <string>

#include "panelui/error_dialogs.h"
#include "panelui/error_list.h"
#include "panelui/folder_move_steps.h"
#include "panelui/folder_moves.h"
#include "panelui/global_error_screen.h"
#include "session/panel_screens.h"
#include "store/folder_move_reports.h"

namespace filespanel {

class PanelScreensAdapter : public PanelScreens {
 public:
  PanelScreensAdapter(GlobalErrorScreen& globalError, ErrorList& errorList)
      : globalError_(globalError), errorList_(errorList) {}

  void showGlobalErrorScreen() override { globalError_.show(); }
  void showErrorList(const std::u16string& cloudId) override { errorList_.showErrorList(cloudId); }

 private:
  GlobalErrorScreen& globalError_;
  ErrorList& errorList_;
};

// The folders that stayed put at sign-in are reported as a move failure no one cloud asked for.
class FolderMoveReportsAdapter : public FolderMoveReports {
 public:
  FolderMoveReportsAdapter(FolderMoves& moves, ErrorDialogs& dialogs)
      : moves_(moves), dialogs_(dialogs) {}

  void showMoveFailure(const std::set<std::u16string>& failedCloudIds) override {
    moves_.showMoveFailure(u"", failedCloudIds);
  }
  void showCleanUpFailedAfterMove(const std::u16string& location) override {
    dialogs_.showCleanUpFailedDialogAfterMove(location);
  }

 private:
  FolderMoves& moves_;
  ErrorDialogs& dialogs_;
};

// The steps of a move, as the dialogs' answers reuse them.
class FolderMoveStepsAdapter : public FolderMoveSteps {
 public:
  explicit FolderMoveStepsAdapter(FolderMoves& moves) : moves_(moves) {}

  bool moveSyncFolders(const std::u16string& cloudId, const std::u16string& location) override {
    return moves_.moveSyncFolders(cloudId, location);
  }
  bool relocateAllSyncFolders(const std::u16string& cloudId,
                              const std::u16string& location) override {
    return moves_.relocateAllSyncFolders(cloudId, location);
  }
  void showMovingAlert() override { moves_.showMovingAlert(); }
  void hideMovingAlert() override { moves_.hideMovingAlert(); }
  void showMoveFailure(const std::u16string& cloudId) override { moves_.showMoveFailure(cloudId); }
  void announceFolderLocation(const std::u16string& location) override {
    moves_.announceFolderLocation(location);
  }

 private:
  FolderMoves& moves_;
};

}  // namespace filespanel
