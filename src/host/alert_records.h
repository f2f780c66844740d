// AlertData and AlertWithList: the container's modal and floating alerts, and their XML payloads.
// Integer fields travel as the container's words; the comments give the mapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/receiver_info.h"

namespace filespanel {

// The alert visibility states and icon types the panel uses (fixed wire codes).
enum AlertVisibility : int {
  kAlertModal = 0,
  kAlertHideModal = 1,
  kAlertHideNoNetwork = 2,
  kAlertNoNetwork = 3
};
enum AlertIcon : int { kAlertIconWarning = 0, kAlertIconPanel = 1 };
// The list alert's kinds and its icon for the panel's errors (fixed wire codes).
enum AlertListType : int { kAlertListFloat = 0, kAlertListModal = 1 };
enum AlertListIcon : int { kAlertListIconFilesError = 2 };

struct AlertData {
  // 0 "modal", 1 "hide_modal", 2 "hide_no_network", 3 "no_network", 4 "signin", 5 "generic",
  // 6 "no_network_retryafter"; any other value "no_network".
  int visibilityState = 3;
  bool showIcon = false;
  int iconType = 1;  // 0 "warn", any other value "panel"
  std::u16string titleText;
  std::u16string alertText;
  bool isModal = false;
  bool isAutoRetry = false;
  std::u16string onActionMessage;
  std::u16string context;
  std::u16string okText;
  std::u16string cancelText;
  ReceiverInfo receiver;

  bool operator==(const AlertData&) const = default;
};

struct AlertListItem {
  std::u16string heading;
  std::u16string subHeading;
  std::u16string linkText;
  std::u16string context;
  std::u16string onActionMessage;
  int iconFlag = 0;  // non-zero "warning", 0 "none"
};

struct AlertWithList {
  int type = 1;  // 0 "float", 1 "modal", 2 "modal_noTitle", 3 "modal_noTitle_float", else "modal"
  std::u16string title;
  std::u16string heading;
  std::u16string subHeading;
  std::u16string picture;
  int iconType = 0;  // 1 "FontsError", 2 "FilesError", 4 "App", any other value "AppsError"
  std::u16string onActionMessage;
  std::u16string context;
  uint8_t sendViaMainThread = 0;  // "true" only for exactly 1
  std::u16string okText;
  std::u16string cancelText;
  std::u16string tertiaryButtonText;
  std::u16string linkText;
  ReceiverInfo receiver;
  std::vector<AlertListItem> messages;
};

// The "AlertData" and "AlertWithList" documents; the empty text when they cannot be built.
std::u16string alertDataXml(const AlertData& record);
std::u16string alertWithListXml(const AlertWithList& record);

}  // namespace filespanel
