// PanelTray: how the file events show a tray notification — through the view presenter, which
// drops it with a log line while the user has tray notifications switched off.
#pragma once

#include "plugin/tray_notification_record.h"
#include "plugin/unbound_notice.h"

namespace filespanel {

class PanelTray {
 public:
  virtual ~PanelTray() = default;
  virtual void showPanelTrayNotification(TrayNotificationData record) = 0;
};

// Until the view presenter is bound nothing is shown.
class UnboundPanelTray : public PanelTray {
 public:
  explicit UnboundPanelTray(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void showPanelTrayNotification(TrayNotificationData) override {
    notice_.skipped(u"showPanelTrayNotification", u"");
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
