#include "host/notification_icon_record.h"

#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"

namespace filespanel {

namespace {
const char16_t* iconWord(int iconType) {
  return PayloadBuilder::word(
      iconType, {u"sync", u"syncerror", u"badge", u"syncpaused", u"offline"}, u"normal");
}
}  // namespace

std::u16string notificationIconXml(const NotificationIconData& record) {
  PayloadBuilder builder(u"NotificationIconData");
  builder.add(u"iconType", iconWord(record.iconType));
  builder.addFlag(u"showCount", record.showCount);
  builder.add(u"count", IntToString(record.count));
  return builder.finish();
}

}  // namespace filespanel
