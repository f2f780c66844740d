#include "view/tray_and_icon.h"

#include <utility>

#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "view/ui_channel.h"

namespace filespanel {
// Fixed wire texts: the message names, log tag and log line of this file are what peers and log
// readers match on, byte for byte.
namespace {

constexpr const char16_t* kDriftwellTag = u"FilesAppUIDriftwellMessageProcessor";

// What the tray notifications of a cloud carry as their click context.
std::u16string cloudContext(const std::u16string& cloudId) {
  PayloadBuilder context(u"clickAction");
  context.add(u"cloudId", cloudId);
  return context.finish();
}

}  // namespace

TrayAndIcon::TrayAndIcon(HostSender& host, HostLinks& links, PanelPreferences& preferences,
                         ViewFlags& flags)
    : host_(host), links_(links), preferences_(preferences), flags_(flags) {}

void TrayAndIcon::showPanelTrayNotification(TrayNotificationData record) {
  if (!preferences_.showTrayNotifications.load()) {
    host_.log(kLogTrace, kDriftwellTag, u"Not showing notification as off from preferences");
    return;
  }
  links_.traySender().showTrayNotification(std::move(record));
}

void TrayAndIcon::showCloudTrayNotification(const std::u16string& cloudId,
                                            const std::u16string& message) {
  TrayNotificationData record;
  record.iconType = kTrayIconError;
  record.message = message;
  record.onActionMessage = u"TrayNotificationclicked";
  record.context = cloudContext(cloudId);
  showPanelTrayNotification(std::move(record));
}

void TrayAndIcon::changeNotificationIcon(NotificationIcon icon) {
  NotificationIconData data;
  data.iconType = icon;
  links_.container().changeNotificationIcon(data);
}

void TrayAndIcon::setErrorPin(bool shown) {
  // One exchange decides, so two threads asking for the same pin send it once.
  if (flags_.isErrorPinShown.exchange(shown) == shown) return;
  sendErrorPin(shown);
}

void TrayAndIcon::sendErrorPin(bool shown) {
  MarkupWriter data(u"data");
  data.add(u"showError", shown ? u"TRUE" : u"FALSE");
  host_.sendToApplet(kUiAppletId, kUiAppletVersion, u"SET_PIN_STATUS", data.finish());
}

void TrayAndIcon::reshowErrorPin() {
  if (!flags_.isErrorPinShown.load()) return;
  sendErrorPin(true);
  changeNotificationIcon(kIconSyncError);
}

}  // namespace filespanel
