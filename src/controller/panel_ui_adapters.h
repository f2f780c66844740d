// The adapters that bind the session's and the folder manager's ports to the panel UI's
// features: the screens the sign-in and the tray open, and the reports of a folder move.
#pragma once

#include <set>
#include <string>

#include "panelui/error_dialogs.h"
#include "panelui/global_error_screen.h"
#include "plugin/unbound_notice.h"
#include "session/panel_screens.h"
#include "store/folder_move_reports.h"

namespace filespanel {

class PanelScreensAdapter : public PanelScreens {
 public:
  PanelScreensAdapter(GlobalErrorScreen& globalError, const HostCallbacks* callbacks)
      : globalError_(globalError), notice_(callbacks) {}
  void showGlobalErrorScreen() override { globalError_.show(); }
  void showErrorList(const std::u16string& cloudId) override {
    notice_.skipped(u"showErrorList", cloudId);
  }

 private:
  GlobalErrorScreen& globalError_;
  UnboundNotice notice_;
};

class FolderMoveReportsAdapter : public FolderMoveReports {
 public:
  FolderMoveReportsAdapter(ErrorDialogs& dialogs, const HostCallbacks* callbacks)
      : dialogs_(dialogs), notice_(callbacks) {}
  void showMoveFailure(const std::set<std::u16string>& failedCloudIds) override {
    notice_.skipped(u"showMoveFailure", failedCloudIds.empty() ? u"" : *failedCloudIds.begin());
  }
  void showCleanUpFailedAfterMove(const std::u16string& location) override {
    dialogs_.showCleanUpFailedDialogAfterMove(location);
  }

 private:
  ErrorDialogs& dialogs_;
  UnboundNotice notice_;
};

}  // namespace filespanel
