/*
 * Writes the tray icon's state as XML, either afresh for each record or, when no count is shown,
 * from a fixed set of ready texts. Both routes go through notificationIconXml(), so the ready
 * texts match what a fresh write gives.
 */
#include "host/notification_icon_record.h"

#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"

namespace filespanel {

namespace {
const char16_t* iconWord(int iconType) {
  return PayloadBuilder::word(
      iconType, {u"sync", u"syncerror", u"badge", u"syncpaused", u"offline"}, u"normal");
}
}  // namespace

// Sent on every status, so written straight as text.
std::u16string notificationIconXml(const NotificationIconData& record) {
  MarkupWriter writer(u"NotificationIconData");
  writer.add(u"iconType", iconWord(record.iconType));
  writer.addFlag(u"showCount", record.showCount);
  writer.add(u"count", IntToString(record.count));
  return writer.finish();
}

const std::u16string* plainNotificationIconXml(const NotificationIconData& record) {
  // The range test also protects the array access below. A nonzero count is refused even with
  // showCount off, because the ready texts all carry 0.
  if (record.showCount || record.count != 0 || record.iconType < kIconSync ||
      record.iconType > kIconNormal) {
    return nullptr;
  }
  // Written once, when first asked for (thread-safe), and never changed.
  static const std::u16string kPlain[] = {notificationIconXml({kIconSync, false, 0}),
                                          notificationIconXml({kIconSyncError, false, 0}),
                                          notificationIconXml({kIconBadge, false, 0}),
                                          notificationIconXml({kIconSyncPaused, false, 0}),
                                          notificationIconXml({kIconOffline, false, 0}),
                                          notificationIconXml({kIconNormal, false, 0})};
  // The icon code is the array position, so kPlain must follow the enum's order: code 3 picks the
  // "syncpaused" text.
  return &kPlain[record.iconType];
}

}  // namespace filespanel
