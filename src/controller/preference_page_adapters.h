// The adapter that binds the preference page's view of the session to PanelSession.
#pragma once

#include "preferencespage/preference_page_session.h"
#include "session/panel_session.h"

namespace filespanel {

class PreferencePageSessionAdapter : public PreferencePageSession {
 public:
  explicit PreferencePageSessionAdapter(PanelSession& session) : session_(session) {}

  bool isPanelFrozen() override { return session_.isPanelFrozen(); }
  bool isPanelMasked() override { return session_.isPanelMasked(); }
  bool isTYEPEnabled() override { return session_.isTYEPEnabled(); }
  bool isFilesPanelEnabled() override { return session_.isFilesPanelEnabled(); }
  bool isAuthGrantProcessed() override { return session_.flags().isAuthGrantProcessed.load(); }
  void holdSelfUpdate() override { session_.setCanSelfUpdate(false); }

 private:
  PanelSession& session_;
};

}  // namespace filespanel
