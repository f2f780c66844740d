#include "host/container_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "foundation/log_sink.h"
#include "payload_outline.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;
using testing::RecordedMessage;
using testing::RecordingHost;

class ContainerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = host_.table();
    callbacks_.store(table_);
    container_.connect(u"inst-1");
    setUtilityLogSink(table_.log);
  }
  void TearDown() override { setUtilityLogSink(nullptr); }

  RecordedMessage onlySent() const { return testing::onlySent(host_); }

  RecordingHost host_;
  HostInterface table_{};
  HostCallbacks callbacks_;
  ContainerClient container_ = ContainerClient::forContainer(&callbacks_);
  ContainerClient* client_ = &container_;
};

// The rows for the client's own identity, as expected wherever it fills in the receiver. An
// element that only holds others appears as a row with empty text, and its children follow under
// its path and a slash.
const Outline kOwnReceiver = {{u"ActionReceiverClientInfo", u""},
                              {u"ActionReceiverClientInfo/id", u"FilesPanel_BL"},
                              {u"ActionReceiverClientInfo/version", u"1.0"},
                              {u"ActionReceiverClientInfo/instanceId", u"inst-1"}};

// Takes head by value, so the shared constants passed in stay unchanged. The order of the
// arguments matters because rows are compared in sequence.
Outline concat(Outline head, const Outline& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The requests whose answer is true only for the exact reply "true", with their wire form.
struct ExactTrueCase {
  const char* label;
  std::u16string name;
  // Takes the client as an argument, so that the static table can be built without one and each
  // test uses its own fixture's client.
  std::function<bool(ContainerClient&)> call;
  uint8_t flag1, flag3;
  std::u16string rootName;  // of the payload; empty when the payload is the caller's text
};

// Two entries stand apart: ShowAlert is the only one with flag1 at 0, and
// ShowFileOpenDialogWithData is the only one with flag3 at 1 and with a payload that is the
// caller's own text.
const ExactTrueCase kExactTrueCases[] = {
    {"ShowStatusBar", u"ShowStatusBar", [](ContainerClient& c) { return c.showStatusBar({}); }, 1,
     0, u"StatusBar"},
    {"HideStatusBar", u"HideStatusBar", [](ContainerClient& c) { return c.hideStatusBar(); }, 1, 0,
     u"container"},
    {"ShowFileOpenDialogWithData", u"ShowFileOpenDialogWithData",
     [](ContainerClient& c) { return c.showFileOpenDialogWithData(u"<dialog a='1'/>"); }, 1, 1,
     u""},
    {"ShowProxyDialog", u"ShowProxyDialog", [](ContainerClient& c) { return c.showProxyDialog(); },
     1, 0, u"container"},
    {"ChangeNotificationIcon", u"ChangeNotificationIcon",
     [](ContainerClient& c) { return c.changeNotificationIcon({}); }, 1, 0,
     u"NotificationIconData"},
    {"ShowAlert", u"ShowAlert", [](ContainerClient& c) { return c.showAlert({}); }, 0, 0,
     u"AlertData"},
    {"ShowAlertWithList", u"ShowAlertWithList",
     [](ContainerClient& c) { return c.showAlertWithList({}); }, 1, 0, u"AlertWithList"},
    {"EnableSignOut", u"EnableSignOut", [](ContainerClient& c) { return c.enableSignOut(); }, 1, 0,
     u"container"},
    {"DisableSignOut", u"DisableSignOut", [](ContainerClient& c) { return c.disableSignOut(); }, 1,
     0, u"container"},
    {"EnableQuit", u"EnableQuit", [](ContainerClient& c) { return c.enableQuit(); }, 1, 0,
     u"container"},
    {"DisableQuit", u"DisableQuit", [](ContainerClient& c) { return c.disableQuit(); }, 1, 0,
     u"container"},
    {"ShowReLaunchDialog", u"ShowReLaunchDialog",
     [](ContainerClient& c) { return c.showReLaunchDialog(); }, 1, 0, u"container"},
};

TEST_F(ContainerClientTest, ExactTrueRequestsGoOutAddressedAndFlaggedAndAnswerOnlyExactTrue) {
  for (const ExactTrueCase& c : kExactTrueCases) {
    SCOPED_TRACE(c.label);
    // Anything but the exact lower-case word has to count as a refusal: a capital letter, a
    // trailing space, a number or an empty reply. With 12 requests this makes 60 exchanges.
    const std::pair<std::u16string, bool> replies[] = {
        {u"true", true}, {u"True", false}, {u"true ", false}, {u"1", false}, {u"", false}};
    for (const auto& [reply, expected] : replies) {
      // Clearing comes first, then the reply, then the call; onlySent below must find just the
      // message of this round.
      host_.clear();
      host_.reply(u"K7Container_BL", c.name, reply);
      EXPECT_EQ(c.call(*client_), expected) << RecordingHost::utf8(reply);
      RecordedMessage m = onlySent();
      EXPECT_EQ(m.kind, u"Applet");
      EXPECT_EQ(m.targetId, u"K7Container_BL");
      EXPECT_EQ(m.targetVersion, u"1.0");
      EXPECT_EQ(m.sourceId, u"FilesPanel_BL");
      EXPECT_EQ(m.sourceVersion, u"1.0");
      EXPECT_EQ(m.sourceInstanceId, u"inst-1");
      EXPECT_EQ(m.name, c.name);
      EXPECT_EQ(m.flag1, c.flag1);
      EXPECT_EQ(m.flag3, c.flag3);
      // The rest as a fresh message has them.
      EXPECT_EQ(m.version, 3);
      EXPECT_EQ(m.targetInstanceId, u"");
      EXPECT_EQ(m.flag2, 1);
      EXPECT_EQ(m.auxText, u"");
      EXPECT_EQ(m.flag4 + m.flag5 + m.flag6, 0);
      if (c.rootName.empty()) {
        EXPECT_EQ(m.data, u"<dialog a='1'/>");  // passed on untouched
      } else {
        auto parsed = parsePayload(m.data);
        // Stops here if the payload does not parse, since the root name and rows would then say
        // nothing about what was sent.
        ASSERT_TRUE(parsed.parsed);
        EXPECT_EQ(parsed.rootName, c.rootName);
        // Requests without parameters still send a document, a container element with nothing
        // inside, and not an empty text.
        if (c.rootName == u"container") {
          EXPECT_TRUE(parsed.rows.empty());
        }
      }
    }
  }
}

TEST_F(ContainerClientTest, WithoutAHostOrAnAnswerTheRequestsFailQuietly) {
  HostCallbacks none;
  ContainerClient hostless = ContainerClient::forNativeContainer(&none);
  hostless.connect(u"inst-1");
  // Before connect() the client has a host but no identity yet: it sends nothing either.
  ContainerClient unconnected = ContainerClient::forNativeContainer(&callbacks_);
  host_.reply(u"K7Container_UINative", u"ShowReLaunchDialog", u"true");
  host_.reply(u"K7Container_UINative", u"CurrentNotificationIcon", u"0");
  for (ContainerClient* client : {&hostless, &unconnected}) {
    EXPECT_FALSE(client->showReLaunchDialog());
    EXPECT_EQ(client->openKeyraJumpURL({}), 0);
    EXPECT_EQ(client->currentNotificationIcon(), u"");
    ProxyCredentials credentials{u"keep", u"keep-too"};
    EXPECT_FALSE(client->getProxyCredentials(credentials));
    EXPECT_EQ(credentials.userName, u"keep");
    EXPECT_EQ(credentials.password, u"keep-too");
    EXPECT_FALSE(client->showAlert({}));
  }
  EXPECT_TRUE(host_.sent().empty());
  unconnected.connect(u"inst-2");
  EXPECT_TRUE(unconnected.showReLaunchDialog());
  EXPECT_EQ(onlySent().sourceInstanceId, u"inst-2");

  // A host that does not answer at all.
  EXPECT_FALSE(client_->enableQuit());
  std::u16string profile = u"stale";
  EXPECT_FALSE(client_->getUserProfileXml(profile));
  EXPECT_EQ(profile, u"");
}

TEST_F(ContainerClientTest, NativeClientAndKindOverrideAddressTheirTarget) {
  ContainerClient native = ContainerClient::forNativeContainer(&callbacks_);
  native.connect(u"inst-9");
  native.connect(u"inst-10");  // the first identity stays
  native.showFileOpenDialogWithData(u"<x/>");
  ContainerClient custom(&callbacks_, u"Me", u"2.0", u"i", u"Other", u"3.0", u"Container");
  custom.sendRequest(u"Ping", u"p", 0, 1);
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].targetId, u"K7Container_UINative");
  EXPECT_EQ(sent[0].sourceInstanceId, u"inst-9");
  EXPECT_EQ(sent[1].kind, u"Container");
  EXPECT_EQ(sent[1].targetId, u"Other");
  EXPECT_EQ(sent[1].targetVersion, u"3.0");
  EXPECT_EQ(sent[1].sourceId, u"Me");
  EXPECT_EQ(sent[1].sourceVersion, u"2.0");
  EXPECT_EQ(sent[1].flag3, 1);
}

TEST_F(ContainerClientTest, TextRepliesAreHandedBack) {
  // The reply looks like a number but is handed back as text. Turning it into a number is left to
  // the caller.
  host_.reply(u"K7Container_BL", u"CurrentNotificationIcon", u"3");
  host_.reply(u"K7Container_BL", u"LaunchKeyraJumpURL", u"launched");
  host_.reply(u"K7Container_BL", u"GetUserProfileXml", u"<profileData/>");
  EXPECT_EQ(client_->currentNotificationIcon(), u"3");
  // The address goes out as it stands, with its ampersand unescaped and no XML around it, as the
  // second message below confirms.
  EXPECT_EQ(client_->launchKeyraJumpURL(u"https://id.example/a?b=1&c=2"), u"launched");
  std::u16string profile;
  EXPECT_TRUE(client_->getUserProfileXml(profile));
  EXPECT_EQ(profile, u"<profileData/>");
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 3u);
  // These two requests carry an empty payload, unlike the parameterless ones that send an empty
  // container element.
  EXPECT_EQ(sent[0].data, u"");
  EXPECT_EQ(sent[0].flag1, 0);
  EXPECT_EQ(sent[1].data, u"https://id.example/a?b=1&c=2");
  EXPECT_EQ(sent[1].flag1, 0);
  EXPECT_EQ(sent[2].data, u"");
}

TEST(ReadDecimalReply, ReadsTheLeadingDecimalNumber) {
  // Leading white space and one sign are accepted, then digits up to the first other character. So
  // "0x1A" stops at the x and gives 0, and "- 3" gives 0 because the sign must touch the digit.
  // Numbers too large for 32 bits stop at the nearest limit and do not wrap round.
  const std::pair<std::u16string, int32_t> cases[] = {
      {u" 12ab", 12},
      {u"12", 12},
      {u"\t\n 42", 42},
      {u"-7", -7},
      {u"+5x", 5},
      {u"", 0},
      {u"abc", 0},
      {u"- 3", 0},
      {u"0x1A", 0},
      {u"99999999999", std::numeric_limits<int32_t>::max()},
      {u"-99999999999", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(readDecimalReply(text), expected) << RecordingHost::utf8(text);
  }
}

TEST_F(ContainerClientTest, OpenKeyraJumpUrlSendsTheRecordAndReadsTheNumber) {
  // White space in front and letters behind show that the reply goes through the lenient number
  // reading tested above: the answer is 12.
  host_.reply(u"K7Container_BL", u"OpenKeyraJumpURL", u" 12ab");
  // The values are given by position, in the same order as the expected rows. This record carries
  // no receiver, so the client adds none.
  JumpUrlData jump{u"client", u"https://r", u"openid", u"code", u"user", u"pw", u"true"};
  EXPECT_EQ(client_->openKeyraJumpURL(jump), 12);
  RecordedMessage m = onlySent();
  EXPECT_EQ(m.flag1, 0);
  EXPECT_EQ(m.flag3, 0);
  auto parsed = parsePayload(m.data);
  EXPECT_EQ(parsed.rootName, u"JumpUrlData");
  EXPECT_EQ(parsed.rows, (Outline{{u"clientId", u"client"},
                                  {u"redirectURI", u"https://r"},
                                  {u"scope", u"openid"},
                                  {u"responseType", u"code"},
                                  {u"proxyUserName", u"user"},
                                  {u"proxyPassword", u"pw"},
                                  {u"errorHandlingEnabled", u"true"}}));
}

TEST_F(ContainerClientTest, ProxyCredentialsAreReadFromTheReply) {
  // Each case gives a reply, the answer expected for it, and what the two fields should hold
  // afterwards. "old-user" or "old-pass" in the last two columns means that the field was left
  // alone.
  struct Case {
    const char* label;
    std::u16string reply;
    bool answer;
    std::u16string user, password;
  } cases[] = {
      {"empty", u"", false, u"old-user", u"old-pass"},
      {"not XML", u"<proxy-preferences>", false, u"old-user", u"old-pass"},
      {"user only", u"<proxy-preferences><proxy-user>ann</proxy-user></proxy-preferences>", true,
       u"ann", u"old-pass"},
      {"both",
       u"<proxy-preferences><proxy-user>ann</proxy-user><proxy-password>s&amp;cret</proxy-password>"
       u"</proxy-preferences>",
       true, u"ann", u"s&cret"},
      {"other root", u"<prefs><proxy-user>ann</proxy-user></prefs>", true, u"old-user",
       u"old-pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host_.clear();
    host_.reply(u"K7Container_BL", u"GetProxyCredentials", c.reply);
    // Built anew for each case, so a value read in one case cannot pass for a kept value in the
    // next.
    ProxyCredentials credentials{u"old-user", u"old-pass"};
    // True means that the reply parsed as XML, not that credentials were found. A reply with only
    // a user changes only the user, and one under another root element answers true while changing
    // neither field.
    EXPECT_EQ(client_->getProxyCredentials(credentials), c.answer);
    EXPECT_EQ(credentials.userName, c.user);
    EXPECT_EQ(credentials.password, c.password);
    RecordedMessage m = onlySent();
    EXPECT_EQ(m.flag1, 0);
    EXPECT_EQ(parsePayload(m.data).rootName, u"container");
  }
}

TEST_F(ContainerClientTest, ProxyCredentialsNeverReachALogLine) {
  // The same marker is placed in the user name, the password, and replies of both kinds, so one
  // search covers each way it could reach the log.
  const std::u16string secret = u"pr0xy-S3cret";
  host_.reply(u"K7Container_BL", u"GetProxyCredentials",
              u"<proxy-preferences><proxy-user>ann-" + secret + u"</proxy-user><proxy-password>" +
                  secret + u"</proxy-password></proxy-preferences>");
  // The reply does not start with a number, so it reads as 0. Its text must not be quoted in the
  // log either.
  host_.reply(u"K7Container_BL", u"OpenKeyraJumpURL", u"garbage " + secret);
  ProxyCredentials credentials;
  ASSERT_TRUE(client_->getProxyCredentials(credentials));
  JumpUrlData jump;
  jump.proxyUserName = credentials.userName;
  jump.proxyPassword = credentials.password;
  client_->openKeyraJumpURL(jump);
  // A password the XML layer refuses (a lone surrogate) makes the builder log its complaint.
  jump.proxyPassword = secret + u'\xD800';
  client_->openKeyraJumpURL(jump);
  // The reply is cut off after the secret, which makes parsing fail with the secret in the text
  // being parsed.
  host_.reply(u"K7Container_BL", u"GetProxyCredentials", u"<proxy-preferences>" + secret);
  client_->getProxyCredentials(credentials);

  auto logs = host_.logs();
  ASSERT_FALSE(logs.empty());  // the scan below looks at real lines
  for (const auto& line : logs) {
    // Both the message and its error context are searched, because the text of a library error
    // could quote its input in either.
    EXPECT_EQ(line.line.find(secret), std::u16string::npos) << RecordingHost::utf8(line.line);
    EXPECT_EQ(line.errorContext.find(secret), std::u16string::npos);
  }
  // The refused payload goes out empty rather than half-built.
  EXPECT_EQ(host_.sentNamed(u"OpenKeyraJumpURL").back().data, u"");
}

TEST_F(ContainerClientTest, AlertDataPayload) {
  host_.reply(u"K7Container_BL", u"ShowAlert", u"true");
  ASSERT_TRUE(client_->showAlert({}));
  // An alert with nothing set still writes each element, with "panel" and "no_network" as the
  // words for the default icon and visibility. The receiver rows come from the client, which
  // replaces the empty receiver of the record.
  EXPECT_EQ(parsePayload(onlySent().data).rows, concat({{u"showIcon", u"false"},
                                                        {u"iconType", u"panel"},
                                                        {u"titleText", u""},
                                                        {u"alertText", u""},
                                                        {u"isModal", u"false"},
                                                        {u"isAutoRetry", u"false"},
                                                        {u"onActionMessage", u""},
                                                        {u"context", u""},
                                                        {u"okText", u""},
                                                        {u"cancelText", u""},
                                                        {u"visibilityState", u"no_network"}},
                                                       kOwnReceiver));

  AlertData alert;
  // From here on the record is written directly, without the client, so the receiver set below has
  // to appear unchanged.
  alert.showIcon = true;
  alert.iconType = 0;
  // The markup characters must come back from the parsed payload as plain text, which works only
  // if they were escaped when written.
  alert.titleText = u"Title <b>";
  alert.alertText = u"Text & more";
  alert.isModal = true;
  alert.isAutoRetry = true;
  alert.onActionMessage = u"OnAlert";
  alert.context = u"ctx";
  alert.okText = u"OK";
  alert.cancelText = u"Cancel";
  alert.visibilityState = 5;
  alert.receiver = {u"SomeoneElse", u"9.9", u"other"};
  auto parsed = parsePayload(alertDataXml(alert));
  EXPECT_EQ(parsed.rootName, u"AlertData");
  EXPECT_EQ(parsed.rows, (Outline{{u"showIcon", u"true"},
                                  {u"iconType", u"warn"},
                                  {u"titleText", u"Title <b>"},
                                  {u"alertText", u"Text & more"},
                                  {u"isModal", u"true"},
                                  {u"isAutoRetry", u"true"},
                                  {u"onActionMessage", u"OnAlert"},
                                  {u"context", u"ctx"},
                                  {u"okText", u"OK"},
                                  {u"cancelText", u"Cancel"},
                                  {u"visibilityState", u"generic"},
                                  {u"ActionReceiverClientInfo", u""},
                                  {u"ActionReceiverClientInfo/id", u"SomeoneElse"},
                                  {u"ActionReceiverClientInfo/version", u"9.9"},
                                  {u"ActionReceiverClientInfo/instanceId", u"other"}}));
}

// Gives the text of the first row with the path, which is enough for elements that occur once in a
// payload.
std::u16string rowText(const std::u16string& markup, const std::u16string& path) {
  for (const auto& [name, text] : parsePayload(markup).rows) {
    if (name == path) return text;
  }
  // An absent element must differ from one with empty text, so the result for it is a word that
  // none of the tables expects.
  return u"<missing>";
}

TEST(AlertRecords, EnumerationWords) {
  // Values outside 0 to 6, such as 7 and -1, are written as "no_network", the same word as for 3.
  const std::pair<int, std::u16string> visibility[] = {
      {0, u"modal"},      {1, u"hide_modal"}, {2, u"hide_no_network"},       {3, u"no_network"},
      {4, u"signin"},     {5, u"generic"},    {6, u"no_network_retryafter"}, {7, u"no_network"},
      {-1, u"no_network"}};
  for (const auto& [value, word] : visibility) {
    AlertData alert;
    alert.visibilityState = value;
    EXPECT_EQ(rowText(alertDataXml(alert), u"visibilityState"), word) << value;
  }
  // Type 4 lies past the last known value and falls back to "modal", the word for 1 and not the
  // one for 0.
  const std::pair<int, std::u16string> types[] = {{0, u"float"},
                                                  {1, u"modal"},
                                                  {2, u"modal_noTitle"},
                                                  {3, u"modal_noTitle_float"},
                                                  {4, u"modal"}};
  for (const auto& [value, word] : types) {
    AlertWithList alert;
    alert.type = value;
    EXPECT_EQ(rowText(alertWithListXml(alert), u"type"), word) << value;
  }
  // The fallback "AppsError" also covers 3, which sits between two values that have words of their
  // own, so the known values are not one unbroken range.
  const std::pair<int, std::u16string> icons[] = {{0, u"AppsError"},  {1, u"FontsError"},
                                                  {2, u"FilesError"}, {3, u"AppsError"},
                                                  {4, u"App"},        {5, u"AppsError"}};
  for (const auto& [value, word] : icons) {
    AlertWithList alert;
    alert.iconType = value;
    EXPECT_EQ(rowText(alertWithListXml(alert), u"iconType"), word) << value;
  }
  // Only 1 counts as true. A test for a nonzero value would write "true" for 2 and 255 and fail
  // here.
  const std::pair<uint8_t, std::u16string> mainThread[] = {
      {0, u"false"}, {1, u"true"}, {2, u"false"}, {255, u"false"}};
  for (const auto& [value, word] : mainThread) {
    AlertWithList alert;
    alert.sendViaMainThread = value;
    // Converted to int because a stream would print a uint8_t as a character.
    EXPECT_EQ(rowText(alertWithListXml(alert), u"sendViaMainThread"), word) << int(value);
  }
}

TEST_F(ContainerClientTest, AlertWithListPayloadListsItsMessagesInOrder) {
  AlertWithList alert;
  alert.type = 0;
  alert.title = u"T";
  alert.heading = u"H";
  alert.subHeading = u"S";
  alert.picture = u"P";
  alert.linkText = u"L";
  alert.iconType = 2;
  alert.onActionMessage = u"OnList";
  alert.sendViaMainThread = 1;
  alert.context = u"C";
  alert.okText = u"OK";
  alert.cancelText = u"Cancel";
  alert.tertiaryButtonText = u"Third";
  // Set to another identity on purpose. The expected rows hold the client's own receiver, so the
  // client has to override what the caller filled in.
  alert.receiver = {u"Other", u"2.0", u"x"};
  // In the record the icon type comes last, but its row is expected between the link text and the
  // context. The values 2 and 0 become "warning" and "none", words from a different set than the
  // alert's own icon.
  alert.messages = {{u"h1", u"s1", u"l1", u"c1", u"a1", 2}, {u"h2", u"s2", u"l2", u"c2", u"a2", 0}};
  host_.reply(u"K7Container_BL", u"ShowAlertWithList", u"true");
  ASSERT_TRUE(client_->showAlertWithList(alert));
  auto parsed = parsePayload(onlySent().data);
  EXPECT_EQ(parsed.rootName, u"AlertWithList");
  // The receiver sits in the middle of the payload, after context and before the button texts,
  // which is why two calls of concat are nested. Each message repeats the same paths, so only the
  // order of the rows shows which texts belong together.
  EXPECT_EQ(parsed.rows, concat(concat({{u"type", u"float"},
                                        {u"title", u"T"},
                                        {u"heading", u"H"},
                                        {u"subHeading", u"S"},
                                        {u"picture", u"P"},
                                        {u"linkText", u"L"},
                                        {u"iconType", u"FilesError"},
                                        {u"onActionMessage", u"OnList"},
                                        {u"sendViaMainThread", u"true"},
                                        {u"context", u"C"}},
                                       kOwnReceiver),
                                {{u"okText", u"OK"},
                                 {u"cancelText", u"Cancel"},
                                 {u"tertiatyButtonText", u"Third"},
                                 {u"messages", u""},
                                 {u"messages/message", u""},
                                 {u"messages/message/heading", u"h1"},
                                 {u"messages/message/subHeading", u"s1"},
                                 {u"messages/message/linkText", u"l1"},
                                 {u"messages/message/iconType", u"warning"},
                                 {u"messages/message/context", u"c1"},
                                 {u"messages/message/onActionMessage", u"a1"},
                                 {u"messages/message", u""},
                                 {u"messages/message/heading", u"h2"},
                                 {u"messages/message/subHeading", u"s2"},
                                 {u"messages/message/linkText", u"l2"},
                                 {u"messages/message/iconType", u"none"},
                                 {u"messages/message/context", u"c2"},
                                 {u"messages/message/onActionMessage", u"a2"}}));
}

// The icon payloads written once are the ones written each time, and the client sends them.
TEST_F(ContainerClientTest, TheIconPayloadsKeptForReuseAreTheOnesWrittenEachTime) {
  // A plain icon shows no count and has a count of 0, so its payload depends on the type alone and
  // one text per type can serve each request.
  const NotificationIconData plain[] = {{kIconSync, false, 0},    {kIconSyncError, false, 0},
                                        {kIconBadge, false, 0},   {kIconSyncPaused, false, 0},
                                        {kIconOffline, false, 0}, {kIconNormal, false, 0}};
  for (const NotificationIconData& icon : plain) {
    SCOPED_TRACE(icon.iconType);
    // The result points to a text kept elsewhere, and null means that this icon has to be written
    // afresh. The assertion comes before the pointer is followed.
    const std::u16string* kept = plainNotificationIconXml(icon);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, notificationIconXml(icon));
    host_.clear();
    client_->changeNotificationIcon(icon);
    EXPECT_EQ(onlySent().data, notificationIconXml(icon));
  }
  // Each of these misses the plain form in one respect: the count is shown, the count is not 0
  // although hidden, or the type is below or above the known ones.
  const NotificationIconData written[] = {
      {kIconBadge, true, 0}, {kIconBadge, false, 3}, {-1, false, 0}, {6, false, 0}};
  for (const NotificationIconData& icon : written) {
    SCOPED_TRACE(icon.iconType);
    EXPECT_EQ(plainNotificationIconXml(icon), nullptr);
    host_.clear();
    client_->changeNotificationIcon(icon);
    // Without a kept text the client has to write the payload itself, and what it sends must not
    // differ in form.
    EXPECT_EQ(onlySent().data, notificationIconXml(icon));
  }
}

TEST_F(ContainerClientTest, StatusBarGoesOutWithTheClientsOwnReceiver) {
  StatusBar bar;
  bar.imageType = 1;
  bar.message = u"Syncing 3 of 10";
  bar.progress = u"30";
  bar.actionType = 1;
  bar.actionText = u"Pause";
  bar.onActionMessage = u"OnStatusBar";
  bar.context = u"cloud-1";
  bar.receiver = {u"AnotherApplet", u"7.0", u"their-instance"};
  // Registered before the call, since the assertion below needs the exact reply "true" to go on.
  host_.reply(u"K7Container_BL", u"ShowStatusBar", u"true");
  ASSERT_TRUE(client_->showStatusBar(bar));
  auto parsed = parsePayload(onlySent().data);
  EXPECT_EQ(parsed.rootName, u"StatusBar");
  // The three texts come first, then the two enumeration words, so the rows do not follow the
  // order in which the fields were set. Both enumerations hold 1, yet give "spinner" for the image
  // and "pause" for the action.
  EXPECT_EQ(parsed.rows, concat({{u"message", u"Syncing 3 of 10"},
                                 {u"progress", u"30"},
                                 {u"actionText", u"Pause"},
                                 {u"imageType", u"spinner"},
                                 {u"actionType", u"pause"},
                                 {u"onActionMessage", u"OnStatusBar"},
                                 {u"context", u"cloud-1"}},
                                kOwnReceiver));

  // With the switch off the caller's receiver stays.
  host_.clear();
  // The setting belongs to the client and applies to later requests. The same record now goes out
  // with the receiver that was overridden in the request before.
  client_->setFillReceiverInfo(false);
  client_->showStatusBar(bar);
  EXPECT_EQ(rowText(onlySent().data, u"ActionReceiverClientInfo/id"), u"AnotherApplet");
}

// The alert and the bar go out with the same record status after status and reuse the document
// last written: what goes out is still the document written for the record sent, each time, and a
// record that cannot be written logs its fault each time.
TEST_F(ContainerClientTest, AnAlertOrBarSentAgainCarriesTheDocumentWrittenForIt) {
  const ReceiverInfo own{u"FilesPanel_BL", u"1.0", u"inst-1"};
  const std::u16string lone(u"x\xD800", 2);
  AlertData hide;
  hide.visibilityState = kAlertHideNoNetwork;
  hide.onActionMessage = u"NoInternetScrimClick";
  AlertData raise = hide;
  raise.visibilityState = kAlertNoNetwork;
  AlertData refusedAlert = hide;
  refusedAlert.alertText = lone;
  StatusBar syncing;
  syncing.imageType = 1;
  syncing.message = u"Syncing";
  StatusBar paused = syncing;
  paused.actionType = 2;
  StatusBar refusedBar = syncing;
  refusedBar.message = lone;
  struct Step {
    const AlertData* alert;
    const StatusBar* bar;
    bool fillReceiver;
  };
  const Step steps[] = {
      {&hide, nullptr, true},         {&hide, nullptr, true},         {&raise, nullptr, true},
      {&hide, nullptr, true},         {&hide, nullptr, false},        {&hide, nullptr, true},
      {&refusedAlert, nullptr, true}, {&refusedAlert, nullptr, true}, {nullptr, &syncing, true},
      {nullptr, &syncing, true},      {nullptr, &paused, true},       {nullptr, &syncing, true},
      {nullptr, &syncing, false},     {nullptr, &refusedBar, true},   {nullptr, &refusedBar, true}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    client_->setFillReceiverInfo(step.fillReceiver);
    host_.clear();
    std::u16string expected;
    if (step.alert != nullptr) {
      AlertData record = *step.alert;
      if (step.fillReceiver) record.receiver = own;
      expected = alertDataXml(record);
      host_.clear();
      client_->showAlert(*step.alert);
    } else {
      StatusBar record = *step.bar;
      if (step.fillReceiver) record.receiver = own;
      expected = statusBarXml(record);
      host_.clear();
      client_->showStatusBar(*step.bar);
    }
    EXPECT_EQ(onlySent().data, expected);
    const bool refused = step.alert == &refusedAlert || step.bar == &refusedBar;
    EXPECT_EQ(expected.empty(), refused);
    EXPECT_EQ(host_.logs().empty(), !refused);
  }
}

TEST(StatusBarAndIconRecords, EnumerationWords) {
  // Values past the last known one fall back to "none" for the image here and for the action
  // below, the word that 0 has.
  const std::pair<int, std::u16string> images[] = {
      {0, u"none"}, {1, u"spinner"}, {2, u"pause"}, {3, u"none"}};
  for (const auto& [value, word] : images) {
    StatusBar bar;
    bar.imageType = value;
    EXPECT_EQ(rowText(statusBarXml(bar), u"imageType"), word) << value;
  }
  const std::pair<int, std::u16string> actions[] = {
      {0, u"none"}, {1, u"pause"}, {2, u"resume"}, {3, u"text"}, {4, u"none"}};
  for (const auto& [value, word] : actions) {
    StatusBar bar;
    bar.actionType = value;
    EXPECT_EQ(rowText(statusBarXml(bar), u"actionType"), word) << value;
  }
  // The notification icon falls back to "normal", the word for 5, and not to the word for 0, so an
  // unknown type is not shown as syncing.
  const std::pair<int, std::u16string> icons[] = {
      {0, u"sync"},    {1, u"syncerror"}, {2, u"badge"},  {3, u"syncpaused"},
      {4, u"offline"}, {5, u"normal"},    {-1, u"normal"}};
  for (const auto& [value, word] : icons) {
    NotificationIconData icon;
    icon.iconType = value;
    EXPECT_EQ(rowText(notificationIconXml(icon), u"iconType"), word) << value;
  }
  // The count is written as it is, sign included: -12 is neither raised to 0 nor left out.
  NotificationIconData badge{2, true, -12};
  auto parsed = parsePayload(notificationIconXml(badge));
  EXPECT_EQ(parsed.rootName, u"NotificationIconData");
  EXPECT_EQ(parsed.rows,
            (Outline{{u"iconType", u"badge"}, {u"showCount", u"true"}, {u"count", u"-12"}}));
}

}  // namespace
}  // namespace filespanel
