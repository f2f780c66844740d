// PreferencePageSession: what the preference page reads of the panel's session — whether the
// panel is frozen or masked, which clouds it may offer, whether the first authorization grant of
// the sign-in has been handled — and the one switch it sets: holding back the container's
// self-update while the user picks a new folder. The controller binds it to the session.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class PreferencePageSession {
 public:
  virtual ~PreferencePageSession() = default;
  virtual bool isPanelFrozen() = 0;
  virtual bool isPanelMasked() = 0;
  // Private clouds are offered.
  virtual bool isTYEPEnabled() = 0;
  // The public cloud is offered.
  virtual bool isFilesPanelEnabled() = 0;
  virtual bool isAuthGrantProcessed() = 0;
  virtual void holdSelfUpdate() = 0;
};

// Until a session is bound no grant has been handled, so the page's sync control stays disabled.
class UnboundPreferencePageSession : public PreferencePageSession {
 public:
  explicit UnboundPreferencePageSession(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isPanelFrozen() override { return skipped(u"isPanelFrozen"); }
  bool isPanelMasked() override { return skipped(u"isPanelMasked"); }
  bool isTYEPEnabled() override { return skipped(u"isTYEPEnabled"); }
  bool isFilesPanelEnabled() override { return skipped(u"isFilesPanelEnabled"); }
  bool isAuthGrantProcessed() override { return skipped(u"isAuthGrantProcessed"); }
  void holdSelfUpdate() override { skipped(u"holdSelfUpdate"); }

 private:
  bool skipped(const char16_t* operation) {
    notice_.skipped(operation, u"");
    return false;
  }
  UnboundNotice notice_;
};

}  // namespace filespanel
