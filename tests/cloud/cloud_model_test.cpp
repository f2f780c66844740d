// The cloud model as the controller owns it, against the recording host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../controller/controller_fixture.h"
#include "payload_outline.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;
using testing::RecordedMessage;

// The JSON is pasted into the element without escaping, so callers must keep "<" and "&" out of
// it. The large-payload test at the end of the file has such characters and builds its document
// through XMLParser instead.
std::u16string feature(const std::u16string& json) {
  return u"<plq-response><payload>" + json + u"</payload></plq-response>";
}

// Tests here drive one model through two steps: parseCloudFeatureData reads a response into an
// incoming list, and updateClouds makes that list the current one and tells the UI, the
// preferences and the other panels. The model sits inside a whole controller, so the session and
// UI flags set by a test change what it sends. Results are read back from the messages the host
// recorded.
class CloudModelTest : public ControllerTest {
 protected:
  CloudModel& model() { return cloudModel(); }
  // Child texts of every "cloud" element of a cloud list, in order.
  static std::vector<std::vector<std::u16string>> cloudsOf(const std::u16string& xml) {
    // Stays empty when the XML cannot be parsed, so a broken document shows up as a failed
    // comparison in the test and not as an error in this helper.
    std::vector<std::vector<std::u16string>> clouds;
    XMLParser parser;
    if (!parser.initWithXMLString(xml)) return clouds;
    long count = 0;
    XMLNodeList list = parser.getNodeListForXQuery(u"/clouds/cloud", count);
    for (long i = 0; i < count; ++i) {
      long children = 0;
      XMLNodeList kids =
          parser.getChildNodesOfNode(parser.getNodeAtIndexFromNodeList(list, i), children);
      // The texts keep the order of the child elements, which makes the index a column: 0 id, 1
      // name, 2 isPrivate, 3 assetStorageUri, 4 fileViewUri, 5 jumpTargetClientId, 6
      // jumpTargetScope. An empty element still takes its place as an empty text.
      std::vector<std::u16string> texts;
      for (long k = 0; k < children; ++k) {
        texts.push_back(XMLParser::textOf(parser.getNodeAtIndexFromNodeList(kids, k)));
      }
      clouds.push_back(texts);
    }
    return clouds;
  }
  // Values written for one preference key, in the order they were sent. A key written twice gives
  // two entries, so comparing the whole vector also checks that nothing was written again.
  std::vector<std::u16string> prefsSet(const std::u16string& key) {
    std::vector<std::u16string> values;
    for (const auto& m : host.sentNamed(u"SetValue")) {
      if (valueOf(m.data, u"/k7prefs/key") == key) values.push_back(valueOf(m.data, u"//value"));
    }
    return values;
  }
};

// The first, valid payload puts one cloud in the incoming list. The failures after it must return
// false, log their own reason and leave that cloud in place.
TEST_F(CloudModelTest, FeatureDataErrorsAreLoggedAndLeaveTheListsAlone) {
  ASSERT_TRUE(model().parseCloudFeatureData(feature(u"[{\"id\":\"a\",\"etag\":\"1\"}]")));
  EXPECT_FALSE(model().parseCloudFeatureData(u"<plq-response><payload>"));
  EXPECT_TRUE(host.hasLogContaining(u"Inside parseCloudFeatureData: Input XML is not valid"));
  EXPECT_FALSE(model().parseCloudFeatureData(feature(u"{not json")));
  EXPECT_TRUE(host.hasLogContaining(u"Cannot process request. Not able to parse json payload"));
  // An empty payload text is a failure, unlike the payload "[]", which is a valid list without
  // clouds.
  EXPECT_FALSE(model().parseCloudFeatureData(feature(u"")));
  EXPECT_TRUE(host.hasLogContaining(u"Inside parseCloudFeatureData: User has no privateCloud"));
  // The pair is the size of the current list, then of the incoming one. Nothing has called
  // updateClouds yet, so cloud "a" is still counted on the incoming side: {0, 1}.
  EXPECT_EQ(model().cloudCounts(), (std::pair<size_t, size_t>{0, 1}));
  // A JSON object root is read but adds no cloud; the new payload replaces the incoming list.
  EXPECT_TRUE(model().parseCloudFeatureData(feature(u"{\"id\":\"b\"}")));
  EXPECT_EQ(model().cloudCounts(), (std::pair<size_t, size_t>{0, 0}));
  // The raw JSON text is kept as well as the records parsed from it, even when it yields no cloud.
  // The announcement to the other panels later carries this text.
  EXPECT_EQ(model().featurePayload(), u"{\"id\":\"b\"}");
}

TEST_F(CloudModelTest, ErrorResponseShowsTheDialogOnlyWhileNoCloudIsKnown) {
  EXPECT_FALSE(model().parseCloudFeatureData(u"<plq-response><error code=\"5\"/></plq-response>"));
  EXPECT_TRUE(host.hasLogContaining(
      u"Error response received in PLQ-Response = <plq-response><error code=\"5\"/>"));
  // The UI is not running: the dialog cannot be shown, so every storage error becomes one screen.
  EXPECT_EQ(host.sentNamed(u"LaunchUIIfNotRunning").size(), 1u);
  EXPECT_EQ(model().cloudDataState(), 0);

  // With the UI marked as initialized, the error goes out as a screen and no longer as a request
  // to launch the UI. The host is cleared first so that the earlier launch request cannot be
  // mistaken for a new one.
  ui().setInitialized(true);
  host.clear();
  EXPECT_TRUE(model().showCloudStorageErrors());
  auto screens = host.sentNamed(u"ShowErrorScreen");
  ASSERT_EQ(screens.size(), 1u);
  // With no cloud known there is no id to report, so the data is a bare text element. The
  // per-cloud form, a message element with data and cloudId, is checked in
  // StorageErrorScreenOrBarByJobState.
  EXPECT_EQ(screens[0].data, u"<data>Cloud Storage Error</data>");

  // With clouds known, an error response is only logged.
  model().parseCloudFeatureData(feature(u"[{\"id\":\"a\"}]"));
  // Makes the incoming cloud current, which is the state in which a later error response must stay
  // silent towards the user.
  model().updateClouds(true, true);
  host.clear();
  EXPECT_FALSE(model().parseCloudFeatureData(u"<plq-response/>"));
  EXPECT_TRUE(host.sentNamed(u"ShowErrorDialog").empty());
  EXPECT_TRUE(host.sentNamed(u"LaunchUIIfNotRunning").empty());
}

TEST_F(CloudModelTest, EmptyArrayWithPublicAllowedListsOnlyThePublicCloud) {
  ui().setInitialized(true);
  ASSERT_TRUE(model().parseCloudFeatureData(feature(u"[]")));
  EXPECT_TRUE(model().updateClouds(true, true));
  auto lists = host.sentNamed(u"UpdateCloudList");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].targetId, u"FilesPanel_UI");
  // The public cloud is left out of this count, so it is 0 although the list holds one cloud
  // element.
  EXPECT_EQ(attributeOf(lists[0].data, u"/clouds", u"privateCloudCount"), u"0");
  EXPECT_EQ(
      cloudsOf(lists[0].data),
      (std::vector<std::vector<std::u16string>>{
          {kPublicCloudIdentifier, kLocalizedPublicCloudName, u"false", u"", u"", u"", u""}}));
  // The same document goes to every panel through the container, escaped inside xmlData.
  auto all = host.sentNamed(u"BroadCastMessageToAllPanels");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].targetId, u"K7Container_BL");
  EXPECT_EQ(valueOf(all[0].data, u"/xmlData/message"), u"UpdateCloudList");
  // Reading the payload back through the parser undoes the escaping, so the text must equal the
  // document sent to the UI character for character.
  EXPECT_EQ(valueOf(all[0].data, u"/xmlData/payload"), lists[0].data);
  // The only cloud became active and was persisted.
  EXPECT_EQ(model().getActiveCloudId(ActiveCloudCheck::kAsStored), kPublicCloudIdentifier);
  EXPECT_EQ(prefsSet(u"activeCloudId"), (std::vector<std::u16string>{kPublicCloudIdentifier}));
}

// Checks the addressing, versions, flags and field order of the requests that go to the
// preferences and container extensions. Outline comparisons are ordered, so moving a field in a
// payload breaks them.
TEST_F(CloudModelTest, PreferenceAndContainerRequestsCarryTheirPayloads) {
  ui().setInitialized(true);
  ASSERT_TRUE(model().parseCloudFeatureData(feature(u"[]")));
  EXPECT_TRUE(model().updateClouds(true, true));

  auto gets = host.sentNamed(u"GetValue");
  // Stops the test before gets[0] would index an empty vector.
  ASSERT_FALSE(gets.empty());
  EXPECT_EQ(gets[0].targetId, u"K7Prefs_CoreExt");
  EXPECT_EQ(gets[0].targetVersion, u"1.0");
  EXPECT_EQ(gets[0].flag1, 0);
  auto get = parsePayload(gets[0].data);
  EXPECT_EQ(get.rootName, u"k7prefs");
  EXPECT_EQ(get.rows, (Outline{{u"appID", u"com.quorvin.hub.files"},
                               {u"key", u"activeCloudId"},
                               {u"default", u""},
                               {u"encrypted", u"false"}}));

  auto sets = host.sentNamed(u"SetValue");
  // Activating a cloud writes two preferences, the id first and the name second. The indexes below
  // rely on that order.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].targetId, u"K7Prefs_CoreExt");
  EXPECT_EQ(parsePayload(sets[0].data).rows, (Outline{{u"appID", u"com.quorvin.hub.files"},
                                                      {u"key", u"activeCloudId"},
                                                      {u"value", kPublicCloudIdentifier},
                                                      {u"encrypted", u"false"},
                                                      {u"persist", u"true"}}));
  EXPECT_EQ(valueOf(sets[1].data, u"/k7prefs/key"), u"activeCloudName");

  auto all = host.sentNamed(u"BroadCastMessageToAllPanels");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].targetVersion, u"1.0");
  EXPECT_EQ(all[0].flag1, 1);
  auto wrapper = parsePayload(all[0].data);
  EXPECT_EQ(wrapper.rootName, u"xmlData");
  EXPECT_EQ(wrapper.rows, (Outline{{u"message", u"UpdateCloudList"},
                                   {u"payload", host.sentNamed(u"UpdateCloudList")[0].data}}));

  // A pending choice brings the container's window forward, at the command-line version.
  host.clear();
  model().setChooseCloudPending(true);
  EXPECT_TRUE(model().showChooseCloudDialogIfNeeded());
  auto windows = host.sentNamed(u"ShowContainerWindow");
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].targetId, u"K7Container_BL");
  // This is the version that the fixture's SetUp passes on the command line. The preference and
  // broadcast requests above use the fixed "1.0" instead.
  EXPECT_EQ(windows[0].targetVersion, u"2.5");
  EXPECT_EQ(windows[0].flag1, 1);
  EXPECT_EQ(windows[0].data, u"");
}

TEST_F(CloudModelTest, PrivateCloudsListedPublicFirstThenByKey) {
  ui().setInitialized(true);
  // The same answer is given to each GetValue request, whichever key it asks for. "zz" is in the
  // payload below, so the stored choice is valid and the user need not be asked.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"zz");
  // "zz" comes before "aa" in the input, so the expected order can come only from sorting by id.
  // "aa" has no features or parameters, which covers the empty columns.
  ASSERT_TRUE(
      model().parseCloudFeatureData(feature(uR"([{"id":"zz","name":"Zed","private":true,"etag":"1",
            "features":{"assets":{"storage":{"uri":"as"}},"files":{"view":{"uri":"fv"}}},
            "parameters":{"jumpTargetClientId":"jc","jumpTargetScope":"js","quota":2.5}},
           {"id":"aa","name":"Ay","private":false}])")));
  EXPECT_TRUE(model().updateClouds(true, true));
  auto lists = host.sentNamed(u"UpdateCloudList");
  ASSERT_EQ(lists.size(), 1u);
  // The count covers the clouds from the feature data whatever their "private" field says: "aa"
  // has false there and is still counted, giving 2 for three listed clouds.
  EXPECT_EQ(attributeOf(lists[0].data, u"/clouds", u"privateCloudCount"), u"2");
  auto clouds = cloudsOf(lists[0].data);
  ASSERT_EQ(clouds.size(), 3u);
  EXPECT_EQ(clouds[0][0], kPublicCloudIdentifier);
  EXPECT_EQ(clouds[1], (std::vector<std::u16string>{u"aa", u"Ay", u"false", u"", u"", u"", u""}));
  EXPECT_EQ(clouds[2],
            (std::vector<std::u16string>{u"zz", u"Zed", u"true", u"as", u"fv", u"jc", u"js"}));
  // The bytes the UI reads: empty texts as empty elements, no declaration, no blanks.
  const std::u16string empties =
      u"<assetStorageUri/><fileViewUri/><jumpTargetClientId/><jumpTargetScope/></cloud>";
  // Compared as one string because a check through the parser would not tell an empty element
  // written as a start and end tag from the short form.
  EXPECT_EQ(lists[0].data, u"<clouds privateCloudCount=\"2\"><cloud><id>" +
                               std::u16string(kPublicCloudIdentifier) + u"</id><name>" +
                               clouds[0][1] + u"</name><isPrivate>false</isPrivate>" + empties +
                               u"<cloud><id>aa</id><name>Ay</name><isPrivate>false</isPrivate>" +
                               empties +
                               u"<cloud><id>zz</id><name>Zed</name><isPrivate>true</isPrivate>"
                               u"<assetStorageUri>as</assetStorageUri><fileViewUri>fv</fileViewUri>"
                               u"<jumpTargetClientId>jc</jumpTargetClientId><jumpTargetScope>js"
                               u"</jumpTargetScope></cloud></clouds>");
  // A numeric quota is stored as text with three decimals, so 2.5 becomes "2.500".
  EXPECT_EQ(model().getCloudRecord(u"zz").quota, u"2.500");
}

TEST_F(CloudModelTest, StoredActiveCloudIsRestoredAndAnnouncedWithTheCloudsInfo) {
  // The id and the name are read by separate GetValue requests, told apart here by the key inside
  // the data. Other messages get no answer from this responder.
  host.setResponder([](const RecordedMessage& m) -> std::optional<std::u16string> {
    if (m.name != u"GetValue") return std::nullopt;
    if (m.data.find(u"activeCloudId") != std::u16string::npos) return u"p2";
    return u"Second";
  });
  // The text must be long enough to wrap when encoded. It has 81 bytes, which become 108 Base64
  // characters: one line of 76 and one of 32. Shortened to 57 bytes or fewer it would fit on one
  // line, and the line-break check below would fail.
  const std::u16string payload =
      uR"([{"id":"p1","etag":"a","name":"First of the clouds"},{"id":"p2","name":"Second"}])";
  ASSERT_TRUE(model().parseCloudFeatureData(feature(payload)));
  EXPECT_TRUE(model().updateClouds(true, true));
  EXPECT_EQ(model().getActiveCloudId(ActiveCloudCheck::kKnownOnly), u"p2");
  std::u16string name;
  EXPECT_TRUE(model().getCloudName(u"p2", name));
  EXPECT_EQ(name, u"Second");
  EXPECT_EQ(model().getActiveCloudName(ActiveCloudCheck::kKnownOnly), u"Second");

  // The UI was never marked as initialized in this test, so the announcement to the other panels
  // does not depend on it.
  auto broadcasts = host.sentNamed(kUpdateActiveCloudMessage);
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0].kind, u"CmdCtr");
  EXPECT_EQ(broadcasts[0].targetId, u"Broadcast");
  const std::u16string& info = broadcasts[0].data;
  EXPECT_EQ(valueOf(info, u"/message/type"), kUpdateActiveCloudMessage);
  EXPECT_EQ(valueOf(info, u"/message/requestid"), model().pendingRequestId());
  EXPECT_EQ(attributeOf(info, u"/message/clouds", u"activeCloud"), u"p2");
  // Unlike privateCloudCount, this count includes the public cloud: p1, p2 and the public one make
  // 3.
  EXPECT_EQ(attributeOf(info, u"/message/clouds", u"trueCloudCount"), u"3");
  std::string expected;
  const std::string utf8 = NativeToUTF8(payload);
  utilEncodeDataInBase64(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                         expected);
  // Long payloads travel in lines of 76 characters, written as they are encoded.
  ASSERT_NE(expected.find("\r\n"), std::string::npos);
  // Searched in the raw text because an XML parser turns CR LF into a single LF on reading, which
  // would hide the line ends. The ">" and "</clouds>" around the value show that the element holds
  // nothing else.
  EXPECT_NE(info.find(u">" + UTF8ToNative(expected) + u"</clouds>"), std::u16string::npos);
  EXPECT_EQ(model().pendingCloudId(), u"p2");
}

// A stored id that is not in the list must not become active. Here the public cloud is not allowed
// and two others remain, so there is no single cloud to fall back on.
TEST_F(CloudModelTest, UnknownActiveCloudFallsBackToTheFirstOrAsksTheUser) {
  ui().setInitialized(true);
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"gone");
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1"},{"id":"p2"}])")));
  // Two or more clouds and no valid stored choice: the user chooses among the clouds the UI was
  // given just before; nothing is announced to the other panels.
  EXPECT_TRUE(model().updateClouds(false, true));
  auto dialogs = host.sentNamed(u"ShowChooseCloudDialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].data, u"<isChangeCloudDialog>false</isChangeCloudDialog>");
  std::vector<std::u16string> toUi;
  // Walks all messages together because sentNamed returns one name at a time and loses the order
  // between different names. The dialog needs the list to have arrived first.
  for (const RecordedMessage& m : host.sent()) {
    if (m.name == u"UpdateCloudList" || m.name == u"ShowChooseCloudDialog") toUi.push_back(m.name);
  }
  EXPECT_EQ(toUi, (std::vector<std::u16string>{u"UpdateCloudList", u"ShowChooseCloudDialog"}));
  const std::u16string list = host.sentNamed(u"UpdateCloudList").at(0).data;
  EXPECT_NE(list.find(u"p1"), std::u16string::npos);
  EXPECT_NE(list.find(u"p2"), std::u16string::npos);
  EXPECT_TRUE(host.sentNamed(u"BroadCastMessageToAllPanels").empty());
  EXPECT_TRUE(host.sentNamed(kUpdateActiveCloudMessage).empty());
  // The preference still answers "gone", but kKnownOnly checks the id against the list and gives
  // an empty id for an unknown one.
  EXPECT_TRUE(model().getActiveCloudId(ActiveCloudCheck::kKnownOnly).empty());
}

// Sends three payloads for the same cloud with etags 1, 1 and 2. The host is not cleared in
// between, so the list counts add up: 1 after the second update, which returns false, and 2 after
// the third.
TEST_F(CloudModelTest, OnlyAnEtagChangeSendsTheListAgain) {
  ui().setInitialized(true);
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1","etag":"1"}])")));
  EXPECT_TRUE(model().updateClouds(false, true));
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1","etag":"1"}])")));
  EXPECT_FALSE(model().updateClouds(false, true));
  EXPECT_EQ(host.sentNamed(u"UpdateCloudList").size(), 1u);
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1","etag":"2"}])")));
  EXPECT_TRUE(model().updateClouds(false, true));
  EXPECT_EQ(host.sentNamed(u"UpdateCloudList").size(), 2u);
}

// The stored id "p1" is present in the feature data, so it would be a valid choice if private mode
// were on. With the second argument false the public cloud wins and the feature payload is
// dropped.
TEST_F(CloudModelTest, PrivateModeOffMakesThePublicCloudActiveWhateverIsStored) {
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1"}])")));
  EXPECT_TRUE(model().updateClouds(true, false));
  EXPECT_EQ(model().getActiveCloudId(ActiveCloudCheck::kAsStored), kPublicCloudIdentifier);
  EXPECT_TRUE(model().featurePayload().empty());
  auto broadcasts = host.sentNamed(kUpdateActiveCloudMessage);
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(attributeOf(broadcasts[0].data, u"/message/clouds", u"activeCloud"),
            kPublicCloudIdentifier);
  // p1 is no longer counted once private mode is off, which leaves the public cloud alone.
  EXPECT_EQ(attributeOf(broadcasts[0].data, u"/message/clouds", u"trueCloudCount"), u"1");
}

// No cloud is left when the public one is not allowed and the feature data is empty. The update
// still returns true and still broadcasts, but with empty data and without a pending cloud id.
TEST_F(CloudModelTest, MaskedPanelSendsTheAnalyticsEventAndAnnouncesNoCloud) {
  session().filesPanelFeatureReported(false);
  ASSERT_TRUE(model().parseCloudFeatureData(feature(u"[]")));
  EXPECT_TRUE(model().updateClouds(false, true));
  auto events = host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(valueOf(events[0].data, u"/event/eventCode"), u"HUBC_PANEL_MASKED");
  EXPECT_EQ(valueOf(events[0].data, u"//eventParam[@name='PanelName']"), u"FILES_PANEL");
  auto broadcasts = host.sentNamed(kUpdateActiveCloudMessage);
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_TRUE(broadcasts[0].data.empty());
  EXPECT_TRUE(model().pendingCloudId().empty());
  EXPECT_TRUE(model().getCloudList().empty());
}

// The check an id from a peer passes and the list of ids answer as the cloud list would, in every
// state of the lists and of the public cloud, without copying the list.
TEST_F(CloudModelTest, ListsCloudAgreesWithTheCloudList) {
  // Takes the full list as the reference and checks the three lookups that avoid building it. The
  // state text goes into the trace, so a failure names the arrangement it happened in.
  const auto agrees = [&](const char* state) {
    SCOPED_TRACE(state);
    const CloudMap list = model().getCloudList();
    // The empty id is included because a peer may send none, and it must be answered as not
    // listed. "a" and "b" each occur in some of the states below and are missing in others.
    for (const std::u16string id : {u"", u"a", u"b", kPublicCloudIdentifier}) {
      EXPECT_EQ(model().listsCloud(id), list.count(id) != 0) << testing::RecordingHost::utf8(id);
    }
    std::vector<std::u16string> keys;
    std::map<std::u16string, std::u16string> names;
    for (const auto& [id, record] : list) {
      keys.push_back(id);
      names[id] = record.name;
    }
    EXPECT_EQ(model().getCloudIds(), keys);
    EXPECT_EQ(model().getCloudNames(), names);
  };
  agrees("no feature data, public allowed");
  EXPECT_TRUE(model().listsCloud(kPublicCloudIdentifier));
  // A masked panel may not offer the public cloud. This takes it out of the list even though no
  // feature data has arrived.
  session().panelMaskAnswered(true);
  agrees("no feature data, public not allowed");
  EXPECT_FALSE(model().listsCloud(kPublicCloudIdentifier));
  ASSERT_TRUE(model().parseCloudFeatureData(feature(
      u"[{\"id\":\"a\"},{\"id\":\"00000000-0000-0000-0000-00000000000\"},{\"id\":\"~\"}]")));
  agrees("an incoming list, with ids on both sides of the public one's place");
  // Before the first updateClouds there is no current list, so the lookups answer from the
  // incoming one.
  EXPECT_TRUE(model().listsCloud(u"a"));
  session().panelMaskAnswered(false);
  session().privateCloudFeatureReported(true);
  model().updateClouds(true, true);
  agrees("a current list");
  ASSERT_TRUE(model().parseCloudFeatureData(feature(u"[{\"id\":\"b\"}]")));
  agrees("a current list and another incoming");
  // Once a current list exists it takes precedence: "b" has been parsed but is not listed until
  // updateClouds makes it current.
  EXPECT_FALSE(model().listsCloud(u"b"));
}

TEST_F(CloudModelTest, CloudNamesAndRecords) {
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1","name":"Q\"uote"}])")));
  model().updateClouds(true, true);
  // The list shows the localized name; the name lookup answers the fixed one.
  EXPECT_EQ(model().getCloudList()[kPublicCloudIdentifier].name, kLocalizedPublicCloudName);
  // A recognizable start value, so the next check shows that the lookup really wrote to its
  // output.
  std::u16string name = u"untouched";
  EXPECT_TRUE(model().getCloudName(kPublicCloudIdentifier, name));
  EXPECT_EQ(name, u"Tessary");
  // An unknown id returns false and must leave the output as it was, which is why the name from
  // the previous lookup is expected again.
  EXPECT_FALSE(model().getCloudName(u"nope", name));
  EXPECT_EQ(name, u"Tessary");
  EXPECT_TRUE(model().getCloudName(u"p1", name));
  EXPECT_EQ(name, u"Q\"uote");
  // An unknown id gives a default record and no error, so callers cannot tell it from a cloud
  // whose fields are all empty.
  EXPECT_EQ(model().getCloudRecord(u"nope"), CloudRecord());
  EXPECT_EQ(model().getCloudIds(), (std::vector<std::u16string>{kPublicCloudIdentifier, u"p1"}));
}

// The job state of a cloud picks how its storage error appears: 1 gives a full screen, 2 a bar,
// and 3 nothing, with false as the result.
TEST_F(CloudModelTest, StorageErrorScreenOrBarByJobState) {
  ui().setInitialized(true);
  // updateClouds is not called, so the errors are reported for clouds that are still in the
  // incoming list.
  ASSERT_TRUE(model().parseCloudFeatureData(feature(uR"([{"id":"p1"},{"id":"p2"},{"id":"p3"}])")));
  model().setCloudJobState(u"p1", 1);
  model().setCloudJobState(u"p2", 2);
  model().setCloudJobState(u"p3", 3);
  EXPECT_TRUE(model().showCloudStorageError(u"p1"));
  EXPECT_TRUE(model().showCloudStorageError(u"p2"));
  EXPECT_FALSE(model().showCloudStorageError(u"p3"));
  auto screens = host.sentNamed(u"ShowErrorScreen");
  auto bars = host.sentNamed(u"ShowErrorBar");
  ASSERT_EQ(screens.size(), 1u);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(valueOf(screens[0].data, u"/message/data"), u"Cloud Storage Error");
  EXPECT_EQ(valueOf(screens[0].data, u"/message/cloudId"), u"p1");
  EXPECT_EQ(valueOf(bars[0].data, u"/message/cloudId"), u"p2");
  host.clear();
  // Goes through the clouds at once and must give the same outcome as the single calls: one screen
  // for p1, one bar for p2 and none for p3. The result is true although p3 showed nothing.
  EXPECT_TRUE(model().showCloudStorageErrors());
  EXPECT_EQ(host.sentNamed(u"ShowErrorScreen").size(), 1u);
  EXPECT_EQ(host.sentNamed(u"ShowErrorBar").size(), 1u);
}

TEST_F(CloudModelTest, HostileAndHugeFeatureDataKeepTheModelConsistent) {
  ui().setInitialized(true);
  // The stored id is one of the generated ones, so the update finds a known active cloud and does
  // not stop to ask the user.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"id-42");
  std::u16string json = u"[";
  for (int i = 0; i < 10000; ++i) {
    if (i) json += u",";
    // The name mixes tags, an entity and "]]>", which XML does not allow unescaped in element
    // text. It must survive both the way in and the list sent out.
    json += u"{\"id\":\"id-" + IntToString(i) + u"\",\"name\":\"<b>&amp;</b>]]>\"}";
  }
  json += u",{\"id\":\"id-0\",\"name\":\"duplicate\"}]";
  // The payload travels as element text, so the markup inside it is escaped on the way in.
  XMLParser document;
  XMLNode root;
  ASSERT_TRUE(document.initWithXMLString(u"<plq-response/>") && document.getRootNode(root));
  ASSERT_TRUE(document.addChildToNode(u"payload", json, root));
  std::u16string xml;
  ASSERT_TRUE(document.getXMLString(xml));
  ASSERT_TRUE(model().parseCloudFeatureData(xml));
  EXPECT_TRUE(model().updateClouds(true, true));
  // The ids id-0 to id-9999 give 10000 clouds and the public one makes 10001. The repeated id-0
  // adds nothing, and the incoming side is empty after the update.
  EXPECT_EQ(model().cloudCounts(), (std::pair<size_t, size_t>{10001, 0}));
  // The first record wins for a repeated id, so the later name "duplicate" must not appear. The
  // "&amp;" is still literal, which shows that the text was unescaped exactly once.
  EXPECT_EQ(model().getCloudRecord(u"id-0").name, u"<b>&amp;</b>]]>");
  auto lists = host.sentNamed(u"UpdateCloudList");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(attributeOf(lists[0].data, u"/clouds", u"privateCloudCount"), u"10000");
  // Parsing the list again proves that the names did not break its markup, since a damaged
  // document would give no clouds here.
  EXPECT_EQ(cloudsOf(lists[0].data).size(), 10001u);
}

}  // namespace
}  // namespace filespanel
