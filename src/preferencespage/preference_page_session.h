// PreferencePageSession: what the preference page needs of the panel's session beyond the panel
// state the view reads too (ViewPanelState) — whether the first authorization grant of the
// sign-in has been handled, and holding back the container's self-update while the user picks a
// new folder. The controller binds it to the session.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class PreferencePageSession {
 public:
  virtual ~PreferencePageSession() = default;
  virtual bool isAuthGrantProcessed() = 0;
  virtual void holdSelfUpdate() = 0;
};

// Until a session is bound no grant has been handled, so the page's sync control stays disabled.
class UnboundPreferencePageSession : public PreferencePageSession {
 public:
  explicit UnboundPreferencePageSession(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isAuthGrantProcessed() override {
    notice_.skipped(u"isAuthGrantProcessed", u"");
    return false;
  }
  void holdSelfUpdate() override { notice_.skipped(u"holdSelfUpdate", u""); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
