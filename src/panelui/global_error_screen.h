// GlobalErrorScreen: the screen the panel UI shows when a sign-in could not set up the user's
// panel, with a retry button that runs the sign-in tasks again. It stays pending until the user
// retries or signs out, so a UI that starts later shows it too. Shared between handler threads:
// the pending flag is an atomic.
#pragma once

#include <atomic>

#include "foundation/session_listener.h"
#include "localization/panel_localization.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "session/sign_in_tasks.h"
#include "view/tray_and_icon.h"
#include "view/ui_channel.h"

namespace filespanel {

class GlobalErrorScreen : public SessionListener {
 public:
  GlobalErrorScreen(HostSender& host, UiChannel& ui, const PanelLocalization& localization,
                    TrayAndIcon& tray, SignInTasks& signIn);

  void registerMessages(HandlerTable& table);

  void show();
  // At the UI's start-up: shows the screen again when it is pending; true when it did.
  bool reshow();
  bool isPending() const { return isGlobalErrorScreenPending_.load(); }
  void forgetPending() { isGlobalErrorScreenPending_.store(false); }
  // SessionListener: a screen pending for the user who leaves is not shown to the next.
  void sessionEnding() override { forgetPending(); }

 private:
  void send();

  HostSender& host_;
  UiChannel& ui_;
  const PanelLocalization& localization_;
  TrayAndIcon& tray_;
  SignInTasks& signIn_;
  std::atomic<bool> isGlobalErrorScreenPending_{false};
};

}  // namespace filespanel
