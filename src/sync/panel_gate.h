// PanelGate: what the job requests and the engine's answers need to know of the panel's session —
// whether a user is signed in, and whether the panel is operational (signed in, the engine
// running, the panel neither frozen, masked nor hidden). The session feature answers it.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class PanelGate {
 public:
  virtual ~PanelGate() = default;
  virtual bool isSignedIn() = 0;
  // May ask the container whether the panel is hidden.
  virtual bool isPanelActive() = 0;
};

// Until a session is bound nobody is signed in.
class UnboundPanelGate : public PanelGate {
 public:
  explicit UnboundPanelGate(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isSignedIn() override {
    notice_.skipped(u"isSignedIn", u"");
    return false;
  }
  bool isPanelActive() override {
    notice_.skipped(u"isPanelActive", u"");
    return false;
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
