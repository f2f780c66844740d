// Message: the owned form of a message record, used everywhere inside the plug-in.
//
// It carries the same fields as the flat HostMessage. hostRecord() fills a record that points into
// this Message's own strings, so the record is valid only while the Message lives unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "filespanel/plugin.h"

namespace filespanel {

struct Message {
  Message();
  Message(const Message& other);
  Message& operator=(const Message& other);

  // Reads a host record by its version: auxText and flag4 above 1, flag5 and flag6 above 2.
  // Every text pointer of the record must be non-null, except auxText.
  static Message fromHost(const HostMessage& record);

  // A version 3 record pointing at this Message's texts.
  const HostMessage* hostRecord();

  std::u16string kind = u"Invalid";
  std::u16string targetId;
  std::u16string targetVersion;
  std::u16string targetInstanceId;
  std::u16string sourceId;
  std::u16string sourceVersion;
  std::u16string sourceInstanceId;
  std::u16string name;
  std::u16string data;
  uint8_t flag1 = 0;
  uint8_t flag2 = 1;
  uint8_t flag3 = 0;
  std::u16string auxText;
  uint8_t flag4 = 0;
  uint8_t flag5 = 0;
  uint8_t flag6 = 0;

 private:
  void copyFields(const Message& other);
  HostMessage record_;
};

}  // namespace filespanel
