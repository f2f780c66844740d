// CloudSwitchNotices: what the cloud-switch tray notification needs — the user's stored tray
// switch, the localized title and message, and the panel's tray operation (which drops the
// notification while tray notifications are off in the preferences).
#pragma once

#include <string>

#include "plugin/tray_notification_record.h"
#include "plugin/unbound_notice.h"

namespace filespanel {

struct CloudSwitchTexts {
  std::u16string title;
  // Holds the "@#<cloudName>@#" marker where the cloud's name goes.
  std::u16string message;
};

class CloudSwitchNotices {
 public:
  virtual ~CloudSwitchNotices() = default;
  // The stored switch, read afresh at each call.
  virtual bool isTrayNotificationEnabled() = 0;
  virtual CloudSwitchTexts cloudSwitchTexts() = 0;
  virtual void showTrayNotification(TrayNotificationData record) = 0;
};

// Until it is bound no notification is shown.
class UnboundCloudSwitchNotices : public CloudSwitchNotices {
 public:
  explicit UnboundCloudSwitchNotices(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isTrayNotificationEnabled() override {
    notice_.skipped(u"isTrayNotificationEnabled", u"");
    return false;
  }
  CloudSwitchTexts cloudSwitchTexts() override {
    notice_.skipped(u"cloudSwitchTexts", u"");
    return {};
  }
  void showTrayNotification(TrayNotificationData) override {
    notice_.skipped(u"showTrayNotification", u"");
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
