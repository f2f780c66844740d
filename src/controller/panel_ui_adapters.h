// The adapter that binds the session's port to the panel's own screens: the global error screen
// and the error list.
#pragma once

#include <string>

#include "panelui/error_list.h"
#include "panelui/global_error_screen.h"
#include "session/panel_screens.h"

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

}  // namespace filespanel
