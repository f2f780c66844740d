/*
 * Stores the host's callbacks, carries an outgoing message to the host and brings its reply back.
 * A sender fills a record from outgoingRecord() and setRecordSource(), or lets a Message build
 * one; both ways end in sendRecordThroughHost().
 */
#include "plugin/host_callbacks.h"

namespace filespanel {

void HostCallbacks::store(const HostInterface& host) {
  sendMessage_.store(host.sendMessage);
  log_.store(host.log);
  entry3_.store(host.reserved3);
  entry4_.store(host.reserved4);
}

std::u16string sendThroughHost(SendMessageFn send, Message& message) {
  if (send == nullptr) return std::u16string();
  return sendRecordThroughHost(send, *message.hostRecord());
}

HostMessage outgoingRecord() {
  // Zeroes every field first; the texts then point at empty literals rather than null.
  HostMessage record{};
  record.version = 3;
  record.kind = record.targetId = record.targetVersion = record.targetInstanceId = u"";
  record.sourceId = record.sourceVersion = record.sourceInstanceId = u"";
  record.name = record.data = record.auxText = u"";
  record.flag2 = 1;
  return record;
}

void setRecordSource(HostMessage& record, const std::u16string& id, const std::u16string& version,
                     const std::u16string& instanceId) {
  record.sourceId = id.c_str();
  record.sourceVersion = version.c_str();
  record.sourceInstanceId = instanceId.c_str();
}

std::u16string sendRecordThroughHost(SendMessageFn send, const HostMessage& record) {
  if (send == nullptr) return std::u16string();
  ReleaseStringFn release = nullptr;
  const char16_t* reply = send(&record, &release);
  if (reply == nullptr) return std::u16string();
  // The reply must be copied before release, which may free it. A null release means the host
  // wants nothing back.
  std::u16string copy(reply);
  if (release != nullptr) release(reply);
  return copy;
}

}  // namespace filespanel
