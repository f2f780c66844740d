// NotificationIconData: the state of the container's tray icon, and its XML payload.
#pragma once

#include <cstdint>
#include <string>

namespace filespanel {

struct NotificationIconData {
  int iconType =
      0;  // 0 "sync", 1 "syncerror", 2 "badge", 3 "syncpaused", 4 "offline", else "normal"
  bool showCount = false;
  int32_t count = 0;
};

// The "NotificationIconData" document; the empty text when it cannot be built.
std::u16string notificationIconXml(const NotificationIconData& record);

}  // namespace filespanel
