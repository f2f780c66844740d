// The container-bound messages built outside ContainerClient: tray notifications, analytics
// events, the all-panels broadcast, the container window and the preference requests.
#include "host/container_messages.h"

#include <gtest/gtest.h>

#include "host/analytics_event.h"
#include "host/preference_requests.h"
#include "payload_outline.h"
#include "plugin/command_center_sender.h"
#include "plugin/process_message_manager.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::attributesAt;
using testing::commandLine;
using testing::Outline;
using testing::parsePayload;
using testing::RecordedMessage;
using testing::RecordingHost;

// Each test gets its own recording host and a manager initialized as FilesPanel_BL, version 2.5,
// instance inst-7. Those three values are what the tests expect back as the source of a message,
// so changing the command line in SetUp changes the expected fields as well.
class ContainerMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to be filled before initializeApplet receives its address. It is a member, not
    // a local of SetUp, so that the pointer stays valid for the whole test.
    table_ = host_.table();
    manager_.initializeApplet(commandLine(u"FilesPanel_BL", u"2.5", u"inst-7").c_str(), &table_);
  }
  // The log sink is set through a free function and so outlives the fixture. Clearing it keeps a
  // later test from logging into a host that is already destroyed.
  void TearDown() override { setUtilityLogSink(nullptr); }

  // The testing:: qualifier is needed: inside the class the plain name finds this member, which
  // takes no argument, and the call would not compile.
  RecordedMessage onlySent() const { return testing::onlySent(host_); }

  // Declaration order matters, because members are destroyed in reverse: the manager goes first,
  // while the table and the host it was initialized with still exist.
  RecordingHost host_;
  HostInterface table_{};
  ProcessMessageManager manager_;
};

// Only the receiver's id is set here. Its version and instance id stay empty, and the payload must
// show them filled from the sender's own 2.5 and inst-7, while FilesPanel_UI is kept as given.
TEST_F(ContainerMessagesTest, TrayNotificationKeepsASetReceiverIdAndFillsTheRest) {
  CommandCenterSender sender(manager_.hostCallbacks(), u"FilesPanel_BL", u"2.5", u"inst-7");
  TrayNotificationData tray;
  tray.iconType = 2;
  tray.title = u"Out of storage";
  // The ampersand checks escaping: written raw it would make the payload ill-formed, so reading
  // the same text back proves that it was escaped once.
  tray.message = u"Free some space & retry";
  tray.notificationId = u"n-1";
  tray.activityRequired = true;
  tray.onActionMessage = u"OnTrayClick";
  tray.context = u"ctx";
  tray.contextHasLocalizationInfo = true;
  tray.receiver.id = u"FilesPanel_UI";
  // The reply must be registered before the call, since showTrayNotification returns the host's
  // answer directly.
  host_.reply(u"TrayNotificationManager_CoreExt", u"ShowTrayNotification", u"shown");
  EXPECT_EQ(sender.showTrayNotification(tray), u"shown");

  RecordedMessage m = onlySent();
  EXPECT_EQ(m.kind, u"Applet");
  EXPECT_EQ(m.targetId, u"TrayNotificationManager_CoreExt");
  EXPECT_EQ(m.targetVersion, u"1.0");
  EXPECT_EQ(m.name, u"ShowTrayNotification");
  EXPECT_EQ(m.sourceId, u"FilesPanel_BL");
  EXPECT_EQ(m.sourceVersion, u"2.5");
  EXPECT_EQ(m.sourceInstanceId, u"inst-7");
  EXPECT_EQ(m.flag1, 1);
  EXPECT_EQ(m.flag3, 0);
  auto parsed = parsePayload(m.data);
  EXPECT_EQ(parsed.rootName, u"TrayNotificationData");
  // Rows are compared in document order. An element that only holds children appears as a row with
  // empty text, followed by its children under a parent/child path.
  EXPECT_EQ(parsed.rows, (Outline{{u"iconType", u"error"},
                                  {u"title", u"Out of storage"},
                                  {u"message", u"Free some space & retry"},
                                  {u"notificationID", u"n-1"},
                                  {u"activityRequired", u"true"},
                                  {u"onActionMessage", u"OnTrayClick"},
                                  {u"context", u"ctx"},
                                  {u"contextHasLocalizationInfo", u"true"},
                                  {u"ActionReceiverClientInfo", u""},
                                  {u"ActionReceiverClientInfo/id", u"FilesPanel_UI"},
                                  {u"ActionReceiverClientInfo/version", u"2.5"},
                                  {u"ActionReceiverClientInfo/instanceId", u"inst-7"}}));

  // Values 0 to 3 have their own words. 4 stands for a value past that range and must fall back to
  // "info", the word for 0.
  const std::pair<int, std::u16string> icons[] = {
      {0, u"info"}, {1, u"warning"}, {2, u"error"}, {3, u"app"}, {4, u"info"}};
  // The record is otherwise empty, and iconType is the first element written, so front() is its
  // row: value 3, for example, must read "app".
  for (const auto& [value, word] : icons) {
    TrayNotificationData record;
    record.iconType = value;
    EXPECT_EQ(parsePayload(trayNotificationXml(record)).rows.front().second, word) << value;
  }
}

// Empty optional codes leave no element at all: the first event sets just the code and the user
// GUID, so no eventSubCode, eventReqActionCode, userTID or blob row may appear. The eventCode and
// eventParamData elements are written even when empty.
TEST_F(ContainerMessagesTest, AnalyticsEventWritesOnlyTheCodesThatAreSet) {
  AnalyticsEvent event;
  event.eventCode = u"FILES_SYNC_ON";
  event.userGuid = u"{GUID}";
  // Each parameter becomes an eventParam element with the value as its text and the name as an
  // attribute. The "a<b" value needs escaping to survive the parse.
  event.parameters = {{u"cloud", u"public"}, {u"reason", u"a<b"}};
  std::u16string payload;
  ASSERT_TRUE(buildAnalyticsEventPayload(event, payload));
  auto parsed = parsePayload(payload);
  EXPECT_EQ(parsed.rootName, u"event");
  EXPECT_EQ(parsed.rows, (Outline{{u"eventCode", u"FILES_SYNC_ON"},
                                  {u"userGuid", u"{GUID}"},
                                  {u"eventParamData", u""},
                                  {u"eventParamData/eventParam", u"public"},
                                  {u"eventParamData/eventParam", u"a<b"}}));
  // The rows carry text but not attributes, so the names are checked separately. XPath positions
  // start at 1, hence [1] is the "cloud" parameter.
  EXPECT_EQ(attributesAt(payload, u"//eventParam[1]")[u"name"], u"cloud");
  EXPECT_EQ(attributesAt(payload, u"//eventParam[2]")[u"name"], u"reason");

  // The fields are filled by position: the leading {} is the empty parameter list, then come the
  // code, sub code, GUID, action code, TID and blob. Reordering the struct's string fields would
  // still compile but would put these values under the wrong elements.
  AnalyticsEvent full{{}, u"c", u"sub", u"g", u"act", u"tid", u"blob"};
  ASSERT_TRUE(buildAnalyticsEventPayload(full, payload));
  EXPECT_EQ(parsePayload(payload).rows, (Outline{{u"eventCode", u"c"},
                                                 {u"eventSubCode", u"sub"},
                                                 {u"userGuid", u"g"},
                                                 {u"eventReqActionCode", u"act"},
                                                 {u"userTID", u"tid"},
                                                 {u"blob", u"blob"},
                                                 {u"eventParamData", u""}}));

  // An empty event code still writes its element.
  ASSERT_TRUE(buildAnalyticsEventPayload(AnalyticsEvent{}, payload));
  EXPECT_EQ(parsePayload(payload).rows, (Outline{{u"eventCode", u""}, {u"eventParamData", u""}}));
}

// A build failure does not stop the sending. The second event still reaches the host, with empty
// data, and the false result is how the caller learns that its content was lost.
TEST_F(ContainerMessagesTest, AnalyticsEventIsSentEvenWhenItsPayloadFails) {
  AnalyticsEvent event;
  event.eventCode = u"E";
  ASSERT_TRUE(sendAnalyticsEvent(manager_, event));
  // A low surrogate with no high surrogate before it is not valid UTF-16, so this parameter name
  // cannot be written into the XML.
  event.parameters = {{std::u16string(u"bad") + u'\xDC00', u"v"}};
  // The old text shows that a failed build clears the output instead of leaving an earlier payload
  // in it.
  std::u16string payload = u"stale";
  EXPECT_FALSE(buildAnalyticsEventPayload(event, payload));
  EXPECT_EQ(payload, u"");
  EXPECT_FALSE(sendAnalyticsEvent(manager_, event));

  auto sent = host_.sent();
  // This has to be an ASSERT, because sent[0] and sent[1] are indexed below.
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& m : sent) {
    EXPECT_EQ(m.kind, u"Applet");
    EXPECT_EQ(m.targetId, u"Analytics_CoreExt");
    EXPECT_EQ(m.targetVersion, u"1.0");
    EXPECT_EQ(m.name, u"hubc.analytics.qtr.sendEvent");
    EXPECT_EQ(m.flag1, 0);
    EXPECT_EQ(m.sourceId, u"FilesPanel_BL");
  }
  EXPECT_EQ(parsePayload(sent[0].data).rows.front(),
            (std::pair<std::u16string, std::u16string>{u"eventCode", u"E"}));
  EXPECT_EQ(sent[1].data, u"");
}

// The inner XML travels as escaped text, not as nested elements. One parse must give the string
// back unchanged, including its "&amp;", so that ampersand is escaped a second time on the way
// out. Nested markup would show up as extra rows below payload.
TEST_F(ContainerMessagesTest, AllPanelsBroadcastCarriesTheInnerPayloadAsText) {
  const std::u16string inner = u"<clouds><cloud id=\"1\">A &amp; B</cloud></clouds>";
  host_.reply(u"K7Container_BL", u"BroadCastMessageToAllPanels", u"ok");
  EXPECT_EQ(broadcastToAllPanels(manager_, u"UpdateCloudList", inner), u"ok");
  RecordedMessage m = onlySent();
  EXPECT_EQ(m.kind, u"Applet");
  EXPECT_EQ(m.targetId, u"K7Container_BL");
  EXPECT_EQ(m.targetVersion, u"1.0");
  EXPECT_EQ(m.flag1, 1);
  auto parsed = parsePayload(m.data);
  EXPECT_EQ(parsed.rootName, u"xmlData");
  EXPECT_EQ(parsed.rows, (Outline{{u"message", u"UpdateCloudList"}, {u"payload", inner}}));
}

// The target version is the 2.5 given to initializeApplet, whereas the broadcast to the same
// K7Container_BL is addressed to a fixed 1.0.
TEST_F(ContainerMessagesTest, ShowContainerWindowUsesTheCommandLineVersion) {
  showContainerWindow(manager_);
  RecordedMessage m = onlySent();
  EXPECT_EQ(m.name, u"ShowContainerWindow");
  EXPECT_EQ(m.targetId, u"K7Container_BL");
  EXPECT_EQ(m.targetVersion, u"2.5");
  EXPECT_EQ(m.flag1, 1);
  EXPECT_EQ(m.data, u"");
}

// The two requests differ in the last argument. Left out, it writes no global element; passed as
// true, it adds one after encrypted. An empty default still writes its element, unlike an unset
// global.
TEST_F(ContainerMessagesTest, GetValueSendsGlobalOnlyWhenAskedAndAnswersTheReply) {
  host_.reply(u"K7Prefs_CoreExt", u"GetValue", u"stored");
  // The default "def" is sent along in the request, and the host's reply is what comes back, here
  // "stored".
  EXPECT_EQ(getPreferenceValue(manager_, u"hubc.panel.files", u"ActiveCloud", u"def"), u"stored");
  EXPECT_EQ(getPreferenceValue(manager_, u"hubc.panel.files", u"Other", u"", true), u"stored");
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& m : sent) {
    EXPECT_EQ(m.kind, u"Applet");
    EXPECT_EQ(m.targetId, u"K7Prefs_CoreExt");
    EXPECT_EQ(m.targetVersion, u"1.0");
    EXPECT_EQ(m.name, u"GetValue");
    EXPECT_EQ(m.flag1, 0);
    EXPECT_EQ(m.sourceId, u"FilesPanel_BL");
    EXPECT_EQ(m.sourceVersion, u"2.5");
    EXPECT_EQ(m.sourceInstanceId, u"inst-7");
    EXPECT_EQ(parsePayload(m.data).rootName, u"k7prefs");
  }
  EXPECT_EQ(parsePayload(sent[0].data).rows, (Outline{{u"appID", u"hubc.panel.files"},
                                                      {u"key", u"ActiveCloud"},
                                                      {u"default", u"def"},
                                                      {u"encrypted", u"false"}}));
  EXPECT_EQ(parsePayload(sent[1].data).rows, (Outline{{u"appID", u"hubc.panel.files"},
                                                      {u"key", u"Other"},
                                                      {u"default", u""},
                                                      {u"encrypted", u"false"},
                                                      {u"global", u"true"}}));
}

// No reply is registered for SetValue, so true means that the request was built and sent, not that
// the value was stored.
TEST_F(ContainerMessagesTest, SetValueIsTrueOnceSentWhateverTheReply) {
  EXPECT_TRUE(setPreferenceValue(manager_, u"hubc.panel.files", u"Key", u"a&b"));
  RecordedMessage m = onlySent();
  EXPECT_EQ(m.name, u"SetValue");
  EXPECT_EQ(m.targetId, u"K7Prefs_CoreExt");
  EXPECT_EQ(parsePayload(m.data).rows, (Outline{{u"appID", u"hubc.panel.files"},
                                                {u"key", u"Key"},
                                                {u"value", u"a&b"},
                                                {u"encrypted", u"false"},
                                                {u"persist", u"true"}}));
}

// Unlike an analytics event, a preference request that cannot be built is dropped: the host must
// record no message. The lone high surrogate breaks the key in the first call and the value in the
// second.
TEST_F(ContainerMessagesTest, PreferenceRequestsThatCannotBeBuiltSendNothing) {
  const std::u16string broken = std::u16string(u"key") + u'\xD800';
  // With this reply in place, a GetValue that did go out would answer "stored", so the empty
  // result below shows that nothing was asked.
  host_.reply(u"K7Prefs_CoreExt", u"GetValue", u"stored");
  EXPECT_EQ(getPreferenceValue(manager_, u"app", broken, u""), u"");
  EXPECT_FALSE(setPreferenceValue(manager_, u"app", u"key", broken));
  EXPECT_TRUE(host_.sent().empty());
}

}  // namespace
}  // namespace filespanel
