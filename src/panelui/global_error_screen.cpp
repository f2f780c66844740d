/*
 * Raises the initialization error in the panel UI and as a tray notification. The pending flag
 * ties the entry points together: show() sets it, reshow() repeats only the UI message while it is
 * set, and the retry handler clears it before it runs the sign-in tasks again.
 */
#include "panelui/global_error_screen.h"

#include "foundation/payload_builder.h"
#include "host/analytics_event.h"

namespace filespanel {
GlobalErrorScreen::GlobalErrorScreen(HostSender& host, UiChannel& ui,
                                     const PanelLocalization& localization, TrayAndIcon& tray,
                                     SignInTasks& signIn)
    : host_(host), ui_(ui), localization_(localization), tray_(tray), signIn_(signIn) {}

void GlobalErrorScreen::registerMessages(HandlerTable& table) {
  table.onData(u"GlobalErrorRetryClicked", [this](HandlerResult result, const std::u16string&) {
    // Cleared before the tasks run: if they fail and show() sets the flag again, that new error
    // stays pending instead of being wiped here.
    isGlobalErrorScreenPending_.store(false);
    sendAnalyticsEvent(host_, u"HUBC_FILES_GLOBAL_ERROR_RETRY");
    signIn_.runSignInTasks();
    return answer(std::move(result), kStatusSuccess);
  });
}

void GlobalErrorScreen::send() {
  PayloadBuilder screen(u"message");
  screen.add(u"data", u"Initialization Error");
  ui_.send(u"ShowGlobalErrorScreen", screen.finish(), UiDelivery::kAsynchronous);
}

void GlobalErrorScreen::show() {
  // Set before the send, so a UI starting in between finds the screen pending.
  isGlobalErrorScreenPending_.store(true);
  send();
  sendAnalyticsEvent(host_, u"HUBC_FILES_GLOBAL_ERROR_SCREEN");
  TrayNotificationData notice;
  notice.iconType = kTrayIconError;
  notice.message = localization_.text(TextKey::Err_GlobalErrorScreen_Notification);
  notice.onActionMessage = u"FilesGlobalErrorNotificationclicked";
  tray_.showPanelTrayNotification(std::move(notice));
}

bool GlobalErrorScreen::reshow() {
  if (!isGlobalErrorScreenPending_.load()) return false;
  send();
  return true;
}

}  // namespace filespanel
