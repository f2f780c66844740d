#include "host/status_bar_record.h"

namespace filespanel {

namespace {

const char16_t* imageWord(int imageType) {
  return PayloadBuilder::word(imageType, {nullptr, u"spinner", u"pause"}, u"none");
}

const char16_t* actionWord(int actionType) {
  return PayloadBuilder::word(actionType, {nullptr, u"pause", u"resume", u"text"}, u"none");
}

}  // namespace

std::u16string statusBarXml(const StatusBar& record) {
  PayloadBuilder builder(u"StatusBar");
  builder.add(u"message", record.message);
  builder.add(u"progress", record.progress);
  builder.add(u"actionText", record.actionText);
  builder.add(u"imageType", imageWord(record.imageType));
  builder.add(u"actionType", actionWord(record.actionType));
  builder.add(u"onActionMessage", record.onActionMessage);
  builder.add(u"context", record.context);
  appendReceiverInfo(builder, record.receiver);
  return builder.finish();
}

}  // namespace filespanel
