// TrayAndIcon: what the panel shows outside its window: the container's notification icon, the
// tray notifications (dropped while the user has them switched off) and the error pin on the
// panel UI's button.
//
// Shared between handler threads: its only state is the pin flag, an atomic, and it holds no lock
// while it sends.
#pragma once

#include <string>

#include "host/host_links.h"
#include "host/notification_icon_record.h"
#include "plugin/host_sender.h"
#include "plugin/tray_notification_record.h"
#include "preferences/panel_preferences.h"
#include "view/view_flags.h"

namespace filespanel {

class TrayAndIcon {
 public:
  // All of them must outlive it; `flags` are the presenter's, whose pin flag it keeps.
  TrayAndIcon(HostSender& host, HostLinks& links, PanelPreferences& preferences, ViewFlags& flags);

  void changeNotificationIcon(NotificationIcon icon);
  // Dropped (with a log line) while the user has tray notifications switched off.
  void showPanelTrayNotification(TrayNotificationData record);
  // An error notification whose click names the cloud.
  void showCloudTrayNotification(const std::u16string& cloudId, const std::u16string& message);
  void setErrorPin(bool shown);
  // A UI that starts while the pin is shown gets it again, with the error icon.
  void reshowErrorPin();
  bool isErrorPinShown() const { return flags_.isErrorPinShown.load(); }

 private:
  void sendErrorPin(bool shown);

  HostSender& host_;
  HostLinks& links_;
  PanelPreferences& preferences_;
  ViewFlags& flags_;
};

}  // namespace filespanel
