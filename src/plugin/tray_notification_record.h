// TrayNotificationData: what the tray extension shows as one notification, and its XML payload.
// It lives beside CommandCenterSender, which is the one sender of tray notifications.
#pragma once

#include <string>

#include "plugin/receiver_info.h"

namespace filespanel {

// The tray notification's icon types (fixed wire codes).
enum TrayIcon : int {
  kTrayIconInfo = 0,
  kTrayIconWarning = 1,
  kTrayIconError = 2,
  kTrayIconApp = 3
};

struct TrayNotificationData {
  int iconType = 0;  // 1 "warning", 2 "error", 3 "app", any other value "info"
  std::u16string message;
  std::u16string title;
  std::u16string notificationId;
  bool activityRequired = false;
  std::u16string onActionMessage;
  std::u16string context;
  ReceiverInfo receiver;
  bool contextHasLocalizationInfo = false;
};

// The "TrayNotificationData" document; the empty text when it cannot be built.
std::u16string trayNotificationXml(const TrayNotificationData& record);

}  // namespace filespanel
