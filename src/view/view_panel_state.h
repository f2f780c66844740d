// ViewPanelState: what the view presenter reads of the panel's session — the gate of the sync
// features plus whether the panel is frozen or masked and which clouds the panel may offer.
// The session feature answers it.
#pragma once

#include "sync/panel_gate.h"

namespace filespanel {

class ViewPanelState : public PanelGate {
 public:
  virtual bool isPanelFrozen() = 0;
  virtual bool isPanelMasked() = 0;
  // Private clouds are offered.
  virtual bool isTYEPEnabled() = 0;
  // The public cloud is offered.
  virtual bool isFilesPanelEnabled() = 0;
};

// Until a session is bound nobody is signed in and nothing is offered.
class UnboundViewPanelState : public ViewPanelState {
 public:
  explicit UnboundViewPanelState(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isSignedIn() override { return skipped(u"isSignedIn"); }
  bool isPanelActive() override { return skipped(u"isPanelActive"); }
  bool isPanelFrozen() override { return skipped(u"isPanelFrozen"); }
  bool isPanelMasked() override { return skipped(u"isPanelMasked"); }
  bool isTYEPEnabled() override { return skipped(u"isTYEPEnabled"); }
  bool isFilesPanelEnabled() override { return skipped(u"isFilesPanelEnabled"); }

 private:
  bool skipped(const char16_t* operation) {
    notice_.skipped(operation, u"");
    return false;
  }
  UnboundNotice notice_;
};

}  // namespace filespanel
