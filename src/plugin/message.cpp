/*
 * Converts between the host's flat record and an owned Message. Incoming texts are copied into
 * strings by fromHost(); going out, hostRecord() points the member record at those strings without
 * copying. Because of these pointers, copying a Message copies its fields but never its record.
 */
#include "plugin/message.h"

namespace filespanel {
namespace {
HostMessage freshRecord() {
  HostMessage record{};
  record.version = 1;
  return record;
}
}  // namespace

Message::Message() : record_(freshRecord()) {}

// The other's record may point into its own strings, so this one starts with a blank record
// instead of copying it.
Message::Message(const Message& other) : record_(freshRecord()) { copyFields(other); }

Message& Message::operator=(const Message& other) {
  if (this != &other) {
    copyFields(other);
    // The old pointers may dangle once the strings have been assigned, so hostRecord() must be
    // called again after an assignment.
    record_ = freshRecord();
  }
  return *this;
}

void Message::copyFields(const Message& other) {
  kind = other.kind;
  targetId = other.targetId;
  targetVersion = other.targetVersion;
  targetInstanceId = other.targetInstanceId;
  sourceId = other.sourceId;
  sourceVersion = other.sourceVersion;
  sourceInstanceId = other.sourceInstanceId;
  name = other.name;
  data = other.data;
  flag1 = other.flag1;
  flag2 = other.flag2;
  flag3 = other.flag3;
  auxText = other.auxText;
  flag4 = other.flag4;
  flag5 = other.flag5;
  flag6 = other.flag6;
}

Message Message::fromHost(const HostMessage& record) {
  Message message;
  message.kind = record.kind;
  message.targetId = record.targetId;
  message.targetVersion = record.targetVersion;
  message.targetInstanceId = record.targetInstanceId;
  message.sourceId = record.sourceId;
  message.sourceVersion = record.sourceVersion;
  message.sourceInstanceId = record.sourceInstanceId;
  message.name = record.name;
  message.data = record.data;
  message.flag1 = record.flag1;
  message.flag2 = record.flag2;
  message.flag3 = record.flag3;
  // Later fields are read only if the record's version covers them: at version 2, auxText and
  // flag4 are taken, while flag5 and flag6 keep their default 0.
  if (record.version > 1) {
    if (record.auxText != nullptr) message.auxText = record.auxText;
    message.flag4 = record.flag4;
  }
  if (record.version > 2) {
    message.flag5 = record.flag5;
    message.flag6 = record.flag6;
  }
  return message;
}

const HostMessage* Message::hostRecord() {
  // Rebuilt on each call, so changes to the fields since the last call are picked up.
  record_ = HostMessage{};
  record_.version = 3;
  record_.kind = kind.c_str();
  record_.targetId = targetId.c_str();
  record_.targetVersion = targetVersion.c_str();
  record_.targetInstanceId = targetInstanceId.c_str();
  record_.sourceId = sourceId.c_str();
  record_.sourceVersion = sourceVersion.c_str();
  record_.sourceInstanceId = sourceInstanceId.c_str();
  record_.name = name.c_str();
  record_.data = data.c_str();
  record_.flag1 = flag1;
  record_.flag2 = flag2;
  record_.flag3 = flag3;
  record_.auxText = auxText.c_str();
  record_.flag4 = flag4;
  record_.flag5 = flag5;
  record_.flag6 = flag6;
  return &record_;
}

}  // namespace filespanel
