// ViewPanelState: what the view presenter reads of the panel's session — the gate of the sync
// features plus whether the panel is frozen or masked and which clouds the panel may offer.
// The session feature answers it.
#pragma once

#include <cstddef>
#include <utility>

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

// Whether the panel has no cloud to offer: with private clouds offered, none is known or on its way
// and the public one is not usable; otherwise the public cloud is not offered. `cloudCounts` is the
// cloud model's (known, incoming) count. The view shows such a panel disabled and the preference
// page disables its sync switch.
inline bool noCloudUsable(ViewPanelState& panel, std::pair<size_t, size_t> cloudCounts) {
  const bool publicUsable = !panel.isPanelMasked() && panel.isFilesPanelEnabled();
  if (panel.isTYEPEnabled()) {
    return cloudCounts.first == 0 && cloudCounts.second + (publicUsable ? 1 : 0) == 0;
  }
  return !panel.isFilesPanelEnabled();
}

// Until a session is bound nobody is signed in and nothing is offered.
class UnboundViewPanelState : public ViewPanelState {
 public:
  explicit UnboundViewPanelState(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isSignedIn() override { return notice_.skipped(u"isSignedIn"); }
  bool isPanelActive() override { return notice_.skipped(u"isPanelActive"); }
  bool isPanelFrozen() override { return notice_.skipped(u"isPanelFrozen"); }
  bool isPanelMasked() override { return notice_.skipped(u"isPanelMasked"); }
  bool isTYEPEnabled() override { return notice_.skipped(u"isTYEPEnabled"); }
  bool isFilesPanelEnabled() override { return notice_.skipped(u"isFilesPanelEnabled"); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
