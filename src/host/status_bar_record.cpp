/*
 * Writes a StatusBar record as XML, turning the two numeric codes into words and appending the
 * receiver's details after the bar's own fields.
 */
#include "host/status_bar_record.h"

namespace filespanel {

namespace {

const char16_t* imageWord(int imageType) {
  // The null entry fills position 0 so that code 1 lands on "spinner" and 2 on "pause"; code 0
  // itself becomes "none".
  return PayloadBuilder::word(imageType, {nullptr, u"spinner", u"pause"}, u"none");
}

const char16_t* actionWord(int actionType) {
  return PayloadBuilder::word(actionType, {nullptr, u"pause", u"resume", u"text"}, u"none");
}

}  // namespace

// Sent on every syncing status, so written straight as text.
std::u16string statusBarXml(const StatusBar& record) {
  MarkupWriter writer(u"StatusBar");
  writer.add(u"message", record.message);
  writer.add(u"progress", record.progress);
  writer.add(u"actionText", record.actionText);
  writer.add(u"imageType", imageWord(record.imageType));
  writer.add(u"actionType", actionWord(record.actionType));
  writer.add(u"onActionMessage", record.onActionMessage);
  writer.add(u"context", record.context);
  appendReceiverInfo(writer, record.receiver);
  return writer.finish();
}

}  // namespace filespanel
