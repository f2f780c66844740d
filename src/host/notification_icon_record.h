// NotificationIconData: the state of the container's tray icon, and its XML payload.
#pragma once

#include <cstdint>
#include <string>

namespace filespanel {

// The icon types of the container's tray icon (fixed wire codes).
enum NotificationIcon : int {
  kIconSync = 0,
  kIconSyncError = 1,
  kIconBadge = 2,
  kIconSyncPaused = 3,
  kIconOffline = 4,
  kIconNormal = 5,
};

struct NotificationIconData {
  int iconType =
      0;  // 0 "sync", 1 "syncerror", 2 "badge", 3 "syncpaused", 4 "offline", else "normal"
  bool showCount = false;
  int32_t count = 0;
};

// The "NotificationIconData" document; the empty text when it cannot be built.
std::u16string notificationIconXml(const NotificationIconData& record);
// The same document for a record that shows no count, as a text kept for the library's lifetime
// (one per icon type, written on first use); null for any other record.
const std::u16string* plainNotificationIconXml(const NotificationIconData& record);

}  // namespace filespanel
