/*
 * Turns one notification record into its XML text, with the fields added in a fixed order and the
 * receiver element last.
 */
#include "plugin/tray_notification_record.h"

namespace filespanel {

namespace {
// The code indexes the list, so 2 gives "error"; 0 meets the null slot and, like a code outside
// the list, gives "info".
const char16_t* trayIconWord(int iconType) {
  return PayloadBuilder::word(iconType, {nullptr, u"warning", u"error", u"app"}, u"info");
}
}  // namespace

std::u16string trayNotificationXml(const TrayNotificationData& record) {
  PayloadBuilder builder(u"TrayNotificationData");
  builder.add(u"iconType", trayIconWord(record.iconType));
  builder.add(u"title", record.title);
  builder.add(u"message", record.message);
  builder.add(u"notificationID", record.notificationId);
  builder.addFlag(u"activityRequired", record.activityRequired);
  builder.add(u"onActionMessage", record.onActionMessage);
  builder.add(u"context", record.context);
  builder.addFlag(u"contextHasLocalizationInfo", record.contextHasLocalizationInfo);
  appendReceiverInfo(builder, record.receiver);
  return builder.finish();
}

}  // namespace filespanel
