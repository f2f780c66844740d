// PanelScreens: the panel UI's screens the session opens — the global error screen when a sign-in
// cannot complete, and a cloud's error list when its tray notification is clicked. The UI feature
// answers it.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class PanelScreens {
 public:
  virtual ~PanelScreens() = default;
  virtual void showGlobalErrorScreen() = 0;
  virtual void showErrorList(const std::u16string& cloudId) = 0;
};

class UnboundPanelScreens : public PanelScreens {
 public:
  explicit UnboundPanelScreens(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void showGlobalErrorScreen() override { notice_.skipped(u"showGlobalErrorScreen", u""); }
  void showErrorList(const std::u16string& cloudId) override {
    notice_.skipped(u"showErrorList", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
