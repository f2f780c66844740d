/*
 * Checks the conversion between Message and the host's HostMessage record in both directions.
 * Going in, fromHost reads just the fields that the record's version covers and leaves the others
 * at their defaults. Going out, hostRecord exposes a record whose pointers lead into the Message
 * itself.
 */
#include "plugin/message.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "recording_host.h"

namespace filespanel {
namespace {

// Everything after flag3 stays garbage, so a read beyond the given version shows up as a wrong
// value or a bad pointer.
HostMessage recordWithGarbageAfterFlags(int32_t version) {
  HostMessage valid = testing::hostRecord(u"Name", u"<d/>", u"i");
  HostMessage record;
  std::memset(&record, 0xAB, sizeof record);  // what a short version-1 record leaves behind
  std::memcpy(&record, &valid, offsetof(HostMessage, flag1));
  record.version = version;
  record.sourceId = u"src";
  record.sourceVersion = u"2.0";
  record.sourceInstanceId = u"si";
  record.flag1 = 1, record.flag2 = 0, record.flag3 = 1;
  return record;
}

TEST(MessageTest, DefaultsOfANewMessage) {
  Message message;
  EXPECT_EQ(message.kind, u"Invalid");
  EXPECT_EQ(message.flag2, 1);
  EXPECT_EQ(message.flag1 + message.flag3 + message.flag4 + message.flag5 + message.flag6, 0);
  EXPECT_TRUE(message.name.empty() && message.data.empty() && message.auxText.empty());
}

TEST(MessageTest, FieldsAreReadByTheRecordsVersion) {
  HostMessage v1 = recordWithGarbageAfterFlags(1);
  Message m1 = Message::fromHost(v1);
  EXPECT_EQ(m1.name, u"Name");
  EXPECT_EQ(m1.data, u"<d/>");
  EXPECT_EQ(m1.sourceVersion, u"2.0");
  EXPECT_EQ(m1.flag1, 1);
  EXPECT_EQ(m1.flag2, 0);
  EXPECT_EQ(m1.auxText, u"");
  EXPECT_EQ(m1.flag4 + m1.flag5 + m1.flag6, 0);

  HostMessage v2 = recordWithGarbageAfterFlags(2);
  // Version 2 covers auxText and flag4, so both need real values here; flag5 and flag6 keep their
  // garbage and must come out as 0.
  v2.auxText = nullptr;  // read as empty
  v2.flag4 = 1;
  Message m2 = Message::fromHost(v2);
  EXPECT_EQ(m2.auxText, u"");
  EXPECT_EQ(m2.flag4, 1);
  EXPECT_EQ(m2.flag5 + m2.flag6, 0);

  HostMessage v3 = recordWithGarbageAfterFlags(3);
  v3.auxText = u"aux";
  v3.flag4 = 0, v3.flag5 = 1, v3.flag6 = 1;
  Message m3 = Message::fromHost(v3);
  EXPECT_EQ(m3.auxText, u"aux");
  EXPECT_EQ(m3.flag5 + m3.flag6, 2);
}

TEST(MessageTest, TheHostRecordPointsIntoTheMessageAndCopiesOwnTheirTexts) {
  Message message;
  message.name = u"Hello";
  message.flag6 = 1;
  const HostMessage* record = message.hostRecord();
  EXPECT_EQ(record->version, 3);
  EXPECT_EQ(record->name, message.name.c_str());
  EXPECT_EQ(record->flag6, 1);

  Message copy = message;
  const HostMessage* copied = copy.hostRecord();
  EXPECT_NE(copied, record);
  // Different addresses show that the copy points to its own text and not to the original's.
  EXPECT_NE(copied->name, record->name);
  EXPECT_EQ(std::u16string(copied->name), u"Hello");
}

}  // namespace
}  // namespace filespanel
