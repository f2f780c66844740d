#include "host/alert_records.h"

namespace filespanel {

namespace {

// The code is the position in the table, so the order of the words is the wire mapping: 4 picks
// "signin", while 7 lies past the end and gives "no_network". Inserting a word in the middle would
// shift the codes after it.
const char16_t* visibilityWord(int state) {
  return PayloadBuilder::word(state,
                              {u"modal", u"hide_modal", u"hide_no_network", u"no_network",
                               u"signin", u"generic", u"no_network_retryafter"},
                              u"no_network");
}

const char16_t* alertTypeWord(int type) {
  return PayloadBuilder::word(type, {u"float", u"modal", u"modal_noTitle", u"modal_noTitle_float"},
                              u"modal");
}

// The null entries hold the places of codes 0 and 3, which have no word and give "AppsError";
// without them "App" would no longer answer to 4.
const char16_t* listIconWord(int iconType) {
  return PayloadBuilder::word(iconType, {nullptr, u"FontsError", u"FilesError", nullptr, u"App"},
                              u"AppsError");
}

}  // namespace

// Sent on every syncing status (the no-network alert taken down), so written straight as text.
std::u16string alertDataXml(const AlertData& record) {
  MarkupWriter writer(u"AlertData");
  writer.addFlag(u"showIcon", record.showIcon);
  writer.add(u"iconType", record.iconType == 0 ? u"warn" : u"panel");
  writer.add(u"titleText", record.titleText);
  writer.add(u"alertText", record.alertText);
  writer.addFlag(u"isModal", record.isModal);
  writer.addFlag(u"isAutoRetry", record.isAutoRetry);
  writer.add(u"onActionMessage", record.onActionMessage);
  writer.add(u"context", record.context);
  writer.add(u"okText", record.okText);
  writer.add(u"cancelText", record.cancelText);
  writer.add(u"visibilityState", visibilityWord(record.visibilityState));
  appendReceiverInfo(writer, record.receiver);
  return writer.finish();
}

std::u16string alertWithListXml(const AlertWithList& record) {
  PayloadBuilder builder(u"AlertWithList");
  builder.add(u"type", alertTypeWord(record.type));
  builder.add(u"title", record.title);
  builder.add(u"heading", record.heading);
  builder.add(u"subHeading", record.subHeading);
  builder.add(u"picture", record.picture);
  builder.add(u"linkText", record.linkText);
  builder.add(u"iconType", listIconWord(record.iconType));
  builder.add(u"onActionMessage", record.onActionMessage);
  // The comparison keeps a value such as 2 false, where a plain conversion to bool would make it
  // true.
  builder.addFlag(u"sendViaMainThread", record.sendViaMainThread == 1);
  builder.add(u"context", record.context);
  appendReceiverInfo(builder, record.receiver);
  builder.add(u"okText", record.okText);
  builder.add(u"cancelText", record.cancelText);
  // The container reads this misspelt name.
  builder.add(u"tertiatyButtonText", record.tertiaryButtonText);
  // The element is added even when the record has no messages. Its handle is the parent for the
  // items below, which keeps their headings apart from the alert's own.
  XMLNode messages = builder.add(u"messages", u"");
  for (const AlertListItem& item : record.messages) {
    XMLNode message = builder.add(messages, u"message", u"");
    builder.add(message, u"heading", item.heading);
    builder.add(message, u"subHeading", item.subHeading);
    builder.add(message, u"linkText", item.linkText);
    builder.add(message, u"iconType", item.iconFlag != 0 ? u"warning" : u"none");
    builder.add(message, u"context", item.context);
    builder.add(message, u"onActionMessage", item.onActionMessage);
  }
  return builder.finish();
}

}  // namespace filespanel
