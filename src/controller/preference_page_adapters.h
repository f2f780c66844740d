// The adapter that binds the preference page's own questions to the session (the panel state it
// shares with the view is bound to PanelSession directly).
#pragma once

#include "preferencespage/preference_page_session.h"
#include "session/panel_session.h"

namespace filespanel {

class PreferencePageSessionAdapter : public PreferencePageSession {
 public:
  explicit PreferencePageSessionAdapter(PanelSession& session) : session_(session) {}

  bool isAuthGrantProcessed() override { return session_.flags().isAuthGrantProcessed.load(); }
  void holdSelfUpdate() override { session_.folderPickerOpened(); }

 private:
  PanelSession& session_;
};

}  // namespace filespanel
