// StatusBar: the container's status bar under the panel (message, progress, image and action),
// and its XML payload.
#pragma once

#include <string>

#include "plugin/receiver_info.h"

namespace filespanel {

// The status bar's image and action types (fixed wire codes).
enum StatusBarImage : int { kBarImageNone = 0, kBarImageSpinner = 1, kBarImagePause = 2 };
enum StatusBarAction : int {
  kBarActionNone = 0,
  kBarActionPause = 1,
  kBarActionResume = 2,
  kBarActionText = 3,
};

struct StatusBar {
  int imageType = 0;  // 1 "spinner", 2 "pause", any other value "none"
  std::u16string message;
  std::u16string progress;
  int actionType = 0;  // 1 "pause", 2 "resume", 3 "text", any other value "none"
  std::u16string actionText;
  ReceiverInfo receiver;
  std::u16string onActionMessage;
  std::u16string context;

  bool operator==(const StatusBar&) const = default;
};

// The "StatusBar" document; the empty text when it cannot be built.
std::u16string statusBarXml(const StatusBar& record);

}  // namespace filespanel
