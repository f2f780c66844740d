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

}  // namespace filespanel
