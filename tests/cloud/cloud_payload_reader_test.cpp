// The JSON walk over the cloud payload.
#include "cloud/cloud_payload_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace filespanel {
namespace {

// Feeds JSON text to readCloudPayload and checks both its return value and the CloudMap it fills,
// which is keyed by cloud id. The return value reports only whether the text parsed: a well-formed
// document of the wrong shape yields true and no records. Record fields are UTF-16 texts whatever
// the JSON type was, so booleans and numbers are compared as strings. Each call gets a new map, so
// no case sees records from another.
TEST(CloudPayloadReader, ReadsEveryListedPathAndNothingElse) {
  // The decoys reuse listed key names at other depths. A reader matching on key alone could
  // replace "Acme" with the name under "extra", or a storage address with the top-level "uri".
  const std::string json = R"([
    // comments are allowed
    {"id": "c1", "name": "Acme", "etag": "e1", "private": true,
     "features": {"assets": {"storage": {"uri": "https://a/s"}},
                  "files": {"sync": {"uri": "https://f/sync"}, "view": {"uri": "https://f/v"},
                            "storage": {"uri": "https://f/s"}, "other": {"uri": "x"}}},
     "parameters": {"quota": 2.5, "jump": "j", "sharelink": "s", "jumpTargetClientId": "cid",
                    "jumpTargetScope": "scope", "unlisted": "u"},
     "uri": "top-level uri is not a listed path", "extra": {"name": "not the name"}}
  ])";
  CloudMap clouds;
  ASSERT_TRUE(readCloudPayload(json, clouds));
  // Must be fatal, because at() below throws when the id is absent.
  ASSERT_EQ(clouds.size(), 1u);
  const CloudRecord& r = clouds.at(u"c1");
  EXPECT_EQ(r.name, u"Acme");
  EXPECT_EQ(r.etag, u"e1");
  EXPECT_EQ(r.isPrivate, u"true");
  EXPECT_EQ(r.assetStorageUri, u"https://a/s");
  EXPECT_EQ(r.filesSyncUri, u"https://f/sync");
  EXPECT_EQ(r.fileViewUri, u"https://f/v");
  EXPECT_EQ(r.filesStorageUri, u"https://f/s");
  EXPECT_EQ(r.quota, u"2.500");
  EXPECT_EQ(r.jump, u"j");
  EXPECT_EQ(r.sharelink, u"s");
  EXPECT_EQ(r.jumpTargetClientId, u"cid");
  EXPECT_EQ(r.jumpTargetScope, u"scope");
}

TEST(CloudPayloadReader, ScalarsBecomeTexts) {
  struct Case {
    const char* json;
    const char16_t* quota;
  };
  // Integers keep their digits, up to the unsigned 64-bit maximum, while reals get three decimals:
  // 0.0005 rounds up to 0.001, and 1e3 counts as a real because of its exponent. A string passes
  // through unformatted; null, arrays and objects give an empty text.
  for (const Case& c :
       {Case{"10", u"10"}, Case{"-7", u"-7"}, Case{"18446744073709551615", u"18446744073709551615"},
        Case{"0.0005", u"0.001"}, Case{"1e3", u"1000.000"}, Case{"false", u"false"},
        Case{"null", u""}, Case{"\"2.5\"", u"2.5"}, Case{"[1,2]", u""}, Case{"{\"a\":1}", u""}}) {
    SCOPED_TRACE(c.json);
    CloudMap clouds;
    ASSERT_TRUE(readCloudPayload(
        std::string(R"([{"id":"c","parameters":{"quota":)") + c.json + "}}]", clouds));
    EXPECT_EQ(clouds.at(u"c").quota, c.quota);
  }
}

TEST(CloudPayloadReader, BadShapesLeaveConsistentLists) {
  struct Case {
    const char* name;
    std::string json;
    bool parses;
    size_t clouds;
  };
  // In NonObjectElements only "ok" counts, since the object inside the inner array is not a root
  // element. In IdOfWrongType the object id has no text and its element is dropped, while 7
  // becomes text, leaving one cloud.
  for (const Case& c : {
           Case{"NotJson", "<xml/>", false, 0},
           Case{"Truncated", R"([{"id":"a")", false, 0},
           Case{"Empty", "", false, 0},
           Case{"EmptyArray", "[]", true, 0},
           Case{"ObjectRoot", R"({"id":"a","name":"n"})", true, 0},
           Case{"ScalarRoot", "42", true, 0},
           Case{"NonObjectElements", R"([1, "two", null, [{"id":"nested"}], {"id":"ok"}])", true,
                1},
           Case{"ElementWithoutId", R"([{"name":"nameless"}])", true, 0},
           Case{"IdOfWrongType", R"([{"id":{"x":1}}, {"id":7}])", true, 1},
           Case{"NestedArrayIsNoCloudList", R"([{"id":"a","features":[{"id":"b"}]}])", true, 1},
       }) {
    SCOPED_TRACE(c.name);
    CloudMap clouds;
    EXPECT_EQ(readCloudPayload(c.json, clouds), c.parses);
    EXPECT_EQ(clouds.size(), c.clouds);
    // An element without a usable id must be skipped, not stored under an empty key.
    EXPECT_EQ(clouds.count(u""), 0u);
  }
}

TEST(CloudPayloadReader, DuplicateIdKeepsTheFirstRecord) {
  CloudMap clouds;
  ASSERT_TRUE(
      readCloudPayload(R"([{"id":"a","name":"first"},{"id":"a","name":"second"}])", clouds));
  ASSERT_EQ(clouds.size(), 1u);
  EXPECT_EQ(clouds.at(u"a").name, u"first");
}

TEST(CloudPayloadReader, HostileStringsArriveUnchanged) {
  CloudMap clouds;
  ASSERT_TRUE(readCloudPayload(
      R"([{"id":"<&>\"'","name":"a\u0000b</name><x>","etag":"\ud83d\ude00 \u00e9"}])", clouds));
  ASSERT_EQ(clouds.size(), 1u);
  const CloudRecord& r = clouds.begin()->second;
  EXPECT_EQ(clouds.begin()->first, u"<&>\"'");
  EXPECT_EQ(r.etag, u"\U0001F600 \u00e9");
  // The UTF-16 text stops at the embedded NUL, as every conversion of the system does.
  EXPECT_EQ(r.name, u"a");
}

TEST(CloudPayloadReader, TenThousandClouds) {
  std::string json = "[";
  for (int i = 0; i < 10000; ++i) {
    if (i) json += ",";
    json += R"({"id":"id-)" + std::to_string(i) + R"(","name":"n)" + std::to_string(i) + "\"}";
  }
  json += "]";
  CloudMap clouds;
  ASSERT_TRUE(readCloudPayload(json, clouds));
  EXPECT_EQ(clouds.size(), 10000u);
  EXPECT_EQ(clouds.at(u"id-9999").name, u"n9999");
}

TEST(CloudPayloadReader, DeepNestingIsRefusedNotACrash) {
  // Unbounded recursion, one call per bracket, could exhaust the stack here.
  std::string json(100000, '[');
  CloudMap clouds;
  EXPECT_FALSE(readCloudPayload(json, clouds));
  EXPECT_TRUE(clouds.empty());
}

}  // namespace
}  // namespace filespanel
