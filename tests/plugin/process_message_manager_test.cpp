/*
 * Drives ProcessMessageManager and CommandCenterSender against a recording host that keeps sent
 * messages and log lines and plays back scripted replies. Incoming traffic goes through
 * dispatch(), which hands a name and data to the manager's handler table and returns the result
 * the handler filled in. Outgoing traffic from either class ends as a RecordedMessage in the same
 * host, because the sender is built on the manager's own host callbacks. The fixture initializes
 * the applet before a test body runs, since the identity read there fills the source fields of
 * later sends. Tests that need another identity, or none, build their own manager.
 */
#include "plugin/process_message_manager.h"

#include <gtest/gtest.h>

#include "foundation/xml_parser.h"
#include "plugin/command_center_sender.h"
#include "plugin/subscription.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordedMessage;
using testing::RecordingHost;

class ProcessMessageManagerTest : public ::testing::Test {
 protected:
  // The table and the command line are locals that are gone when a test body starts, so whatever
  // the manager needs for later sends has to be copied out of them during initializeApplet().
  void SetUp() override {
    HostInterface table = host_.table();
    std::u16string line =
        testing::commandLine(u"FilesPanel_BL", u"2.5", u"inst-9", u"/apps/fp", u"1");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a manager
    // without an identity.
    ASSERT_EQ(manager_.initializeApplet(line.c_str(), &table), 1);
  }

  // The name goes in twice, as the lookup key and inside the message, so that a whole-message
  // handler can read it too. The return value is dropped: callers recognise an unhandled name by
  // the empty text and null status of an untouched result.
  HandlerResult dispatch(const std::u16string& name, const std::u16string& data = u"") {
    Message message;
    message.name = name;
    message.data = data;
    HandlerResult result;
    manager_.dispatchMessage(name, data, result, message);
    return result;
  }

  RecordingHost host_;
  ProcessMessageManager manager_;
};

// Every field has a different value, so two fields read in the wrong order would show up here.
TEST_F(ProcessMessageManagerTest, ReadsTheCommandLine) {
  EXPECT_EQ(manager_.appletId(), u"FilesPanel_BL");
  EXPECT_EQ(manager_.appletVersion(), u"2.5");
  EXPECT_EQ(manager_.appletInstanceId(), u"inst-9");
  EXPECT_EQ(manager_.appletDir(), u"/apps/fp");
  EXPECT_TRUE(manager_.isHighDPI());
}

TEST(ProcessMessageManagerCommandLineTest, OnlyTheTextOneMeansHighDpi) {
  RecordingHost host;
  HostInterface table = host.table();
  // The values u"01" and u" 1" rule out number parsing and trimming: the text has to equal u"1"
  // exactly.
  for (const char16_t* value : {u"true", u"01", u"", u" 1"}) {
    ProcessMessageManager manager;
    std::u16string line = testing::commandLine(u"id", u"1", u"i", u"", value);
    manager.initializeApplet(line.c_str(), &table);
    EXPECT_FALSE(manager.isHighDPI()) << RecordingHost::utf8(value);
  }
  ProcessMessageManager broken;
  // A command line that does not parse still initializes with 1. The identity just stays empty, so
  // the return value cannot be used to tell whether an identity was read.
  EXPECT_EQ(broken.initializeApplet(u"<CommandLineArguments><appletID>", &table), 1);
  EXPECT_EQ(broken.appletId(), u"");
}

TEST_F(ProcessMessageManagerTest, DataHandlersWinOverMessageHandlersAndNamesMatchExactly) {
  int dataRuns = 0, messageRuns = 0;
  // A handler gets the result by value and hands it back, so what it sets reaches the caller
  // through its return value.
  manager_.handlers().onData(u"Both", [&](HandlerResult r, const std::u16string& data) {
    ++dataRuns;
    r.text = u"data:" + data;
    return r;
  });
  manager_.handlers().onMessage(u"Both", [&](HandlerResult r, const Message&) {
    ++messageRuns;
    return r;
  });
  manager_.handlers().onMessage(u"Whole", [&](HandlerResult r, const Message& m) {
    r.text = m.name;
    r.status = kStatusSuccess;
    return r;
  });

  EXPECT_EQ(dispatch(u"Both", u"x").text, u"data:x");
  EXPECT_EQ(dataRuns, 1);
  // The name is registered in both tables, and the message handler must not run as a second step
  // after the data handler.
  EXPECT_EQ(messageRuns, 0);
  EXPECT_EQ(dispatch(u"Whole").status, kStatusSuccess);
  // The table is the manager's own: another manager does not know the name.
  ProcessMessageManager other;
  HandlerResult elsewhere;
  // The return value tells whether a handler was found, here false because the name was registered
  // with manager_.
  EXPECT_FALSE(other.dispatchMessage(u"Whole", u"", elsewhere, Message()));

  // One near miss each for letter case, a trailing space, a shorter name, a longer name and the
  // empty name, so neither prefix matching nor normalising can slip in.
  for (const char16_t* nearMiss : {u"both", u"Both ", u"Bot", u"BothX", u""}) {
    HandlerResult result = dispatch(nearMiss);
    EXPECT_TRUE(result.text.empty());
    EXPECT_EQ(result.status, nullptr);
  }
  EXPECT_TRUE(host_.hasLogContaining(u"WARN: both message is not defined"));
  // Held in a local so that begin(), end() and the iterator found below all belong to one
  // container.
  auto logs = host_.logs();
  auto warning = std::find_if(logs.begin(), logs.end(), [](const auto& l) {
    return l.line == u"WARN: Bot message is not defined";
  });
  // Must be fatal, because the iterator is dereferenced right after it.
  ASSERT_NE(warning, logs.end());
  EXPECT_EQ(warning->level, 20);
  EXPECT_EQ(warning->component, u"FileAppsUI");
  EXPECT_EQ(warning->tag, u"ProcessMessageManager");
}

TEST_F(ProcessMessageManagerTest, RegisteringANameAgainReplacesItsHandler) {
  manager_.handlers().onData(u"N", [](HandlerResult r, const std::u16string&) {
    r.text = u"old";
    return r;
  });
  manager_.handlers().onData(u"N", [](HandlerResult r, const std::u16string&) {
    r.text = u"new";
    return r;
  });
  // The later registration decides the answer. Registering a taken name is not an error and does
  // not keep the first handler.
  EXPECT_EQ(dispatch(u"N").text, u"new");
}

TEST_F(ProcessMessageManagerTest, EachSendSetsItsKindTargetAndFlag) {
  // Each row holds the call to make and the addressing it must produce. A flagged call differs
  // from its plain twin in flag1 alone, 1 instead of 0.
  struct Case {
    const char* label;
    std::function<void()> send;
    std::u16string kind, targetId, targetVersion;
    uint8_t flag1;
  } cases[] = {
      {"core", [&] { manager_.sendToCore(u"n", u"d"); }, u"Core", u"", u"", 0},
      {"core flagged", [&] { manager_.sendToCoreFlagged(u"n", u"d"); }, u"Core", u"", u"", 1},
      {"container", [&] { manager_.sendToContainer(u"n", u"d"); }, u"Container", u"", u"", 0},
      {"container flagged", [&] { manager_.sendToContainerFlagged(u"n", u"d"); }, u"Container", u"",
       u"", 1},
      {"applet", [&] { manager_.sendToApplet(u"T", u"3", u"n", u"d"); }, u"Applet", u"T", u"3", 0},
      {"applet flagged", [&] { manager_.sendToAppletFlagged(u"T", u"3", u"n", u"d"); }, u"Applet",
       u"T", u"3", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing per row lets the checks expect exactly one message and read it at index 0.
    host_.clear();
    c.send();
    auto sent = host_.sent();
    ASSERT_EQ(sent.size(), 1u);
    const RecordedMessage& m = sent[0];
    EXPECT_EQ(m.version, 3);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.targetId, c.targetId);
    EXPECT_EQ(m.targetVersion, c.targetVersion);
    // None of these six calls can name a target instance, so the field has to leave empty.
    EXPECT_EQ(m.targetInstanceId, u"");
    EXPECT_EQ(m.flag1, c.flag1);
    EXPECT_EQ(m.flag2, 1);
    EXPECT_EQ(m.flag3, 0);
    EXPECT_EQ(m.sourceId, u"FilesPanel_BL");
    EXPECT_EQ(m.sourceVersion, u"2.5");
    EXPECT_EQ(m.sourceInstanceId, u"inst-9");
    EXPECT_EQ(m.name, u"n");
    EXPECT_EQ(m.data, u"d");
  }
}

// Every send, whatever builds its record, carries the remaining fields as a fresh message does.
TEST_F(ProcessMessageManagerTest, EverySendCarriesTheFieldsOfAFreshMessage) {
  // The sender fills its own records, apart from the manager's send methods, which is why both are
  // compared with the same defaults below.
  CommandCenterSender sender(manager_.hostCallbacks(), u"FilesPanel_BL", u"2.5", u"inst-9");
  manager_.sendToCore(u"n", u"d");
  manager_.sendToContainerFlagged(u"n", u"d");
  manager_.sendToAppletFlagged(u"T", u"3", u"n", u"d");
  sender.sendCommand(u"n", u"d", u"X", u"1", u"i");
  sender.showTrayNotification({});
  Message message;
  // Only the kind is set, so the other fields come from the Message defaults or are filled in on
  // the way out.
  message.kind = u"Applet";
  manager_.sendMessageRecord(message);
  // Expected values are taken from a default-constructed message instead of literals, so a changed
  // default moves the expectation with it. The version is the exception and is pinned to 3.
  const Message fresh;
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 6u);
  for (const RecordedMessage& m : sent) {
    SCOPED_TRACE(RecordingHost::utf8(m.kind + u"/" + m.name));
    EXPECT_EQ(m.version, 3);
    EXPECT_EQ(m.flag2, fresh.flag2);
    EXPECT_EQ(m.auxText, fresh.auxText);
    EXPECT_EQ(m.flag4, fresh.flag4);
    EXPECT_EQ(m.flag5, fresh.flag5);
    EXPECT_EQ(m.flag6, fresh.flag6);
  }
  // Index 4 is the tray notification: the three manager sends take 0 to 2 and sendCommand() takes
  // 3.
  EXPECT_EQ(sent[4].name, u"ShowTrayNotification");
  EXPECT_EQ(sent[4].targetId, u"TrayNotificationManager_CoreExt");
  EXPECT_EQ(sent[4].flag1, 1);
  EXPECT_EQ(sent[4].flag3, 0);
  EXPECT_EQ(sent[4].sourceInstanceId, u"inst-9");
}

// A sender built before the applet knows its identity drops every send until connect(); the
// first identity it is given is the one it keeps.
TEST_F(ProcessMessageManagerTest, AnUnconnectedSenderSendsNothingUntilConnected) {
  CommandCenterSender sender(manager_.hostCallbacks());
  host_.clear();
  EXPECT_FALSE(sender.sendCommand(u"n", u"d", u"X", u"1", u"i"));
  EXPECT_FALSE(sender.broadcast(u"n", u"d"));
  // This call reports by a text instead of a bool, and the empty text stands for nothing sent.
  EXPECT_EQ(sender.showTrayNotification({}), u"");
  EXPECT_TRUE(host_.sent().empty());
  sender.connect(u"FilesPanel_BL", u"2.5", u"inst-9");
  // Ignored without an error; the source fields checked below still carry the first identity.
  sender.connect(u"Other", u"9", u"inst-0");
  EXPECT_TRUE(sender.sendToDriftwell(u"n", u"d"));
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"DRFW");
  EXPECT_EQ(sent[0].sourceId, u"FilesPanel_BL");
  EXPECT_EQ(sent[0].sourceVersion, u"2.5");
  EXPECT_EQ(sent[0].sourceInstanceId, u"inst-9");
}

TEST_F(ProcessMessageManagerTest, OnlyEmptySourceFieldsAreFilled) {
  Message message;
  message.kind = u"Applet";
  // Filling works field by field, so the record leaves with the foreign id beside this applet's
  // own version and instance. A caller that wants a consistent foreign source has to set all three
  // fields.
  message.sourceId = u"Someone";
  manager_.sendMessageRecord(message);
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sourceId, u"Someone");
  EXPECT_EQ(sent[0].sourceVersion, u"2.5");
  EXPECT_EQ(sent[0].sourceInstanceId, u"inst-9");
}

TEST_F(ProcessMessageManagerTest, RepliesAreCopiedAndReleasedOnce) {
  // The last argument decides whether the reply has to be released. The count goes to 1 after the
  // first send and stays 1 after the second, while both texts remain usable because they were
  // copied.
  host_.reply(u"T", u"WithRelease", u"answer", true);
  host_.reply(u"T", u"Kept", u"kept answer", false);
  EXPECT_EQ(manager_.sendToApplet(u"T", u"1", u"WithRelease", u""), u"answer");
  EXPECT_EQ(host_.repliesReleased(), 1);
  EXPECT_EQ(manager_.sendToApplet(u"T", u"1", u"Kept", u""), u"kept answer");
  EXPECT_EQ(host_.repliesReleased(), 1);
  EXPECT_EQ(manager_.sendToApplet(u"T", u"1", u"Unanswered", u""), u"");
}

TEST_F(ProcessMessageManagerTest, TheRelatedAppletIsLearnedOnceFromTheCore) {
  // Replies are keyed by target id and name, and a message to the core has an empty target id.
  host_.reply(u"", u"GetAppletRelation",
              u"<relation><relative_name>FilesPanel_UI</relative_name>"
              u"<relative_version>1.0</relative_version></relation>");
  manager_.sendToRelatedApplet(u"First", u"<a/>", 1);
  manager_.sendToRelatedApplet(u"Second", u"", 0);
  auto sent = host_.sent();
  // Two sends cost three messages: the lookup, First, and then Second without another lookup. The
  // third argument of sendToRelatedApplet() arrives as flag1.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, u"GetAppletRelation");
  EXPECT_EQ(sent[0].kind, u"Core");
  EXPECT_EQ(sent[0].flag1, 0);
  EXPECT_EQ(sent[1].name, u"First");
  EXPECT_EQ(sent[1].kind, u"Applet");
  EXPECT_EQ(sent[1].targetId, u"FilesPanel_UI");
  EXPECT_EQ(sent[1].targetVersion, u"1.0");
  EXPECT_EQ(sent[1].flag1, 1);
  EXPECT_EQ(sent[2].name, u"Second");
  EXPECT_EQ(sent[2].targetId, u"FilesPanel_UI");
}

TEST_F(ProcessMessageManagerTest, AFailedRelationLookupIsRetriedOnTheNextSend) {
  // Covers an empty answer, text that is not XML, and XML without the expected elements. All
  // rounds use the same manager, so a remembered failure would leave the second round without its
  // lookup.
  for (const char16_t* bad : {u"", u"not xml", u"<relation><other>x</other></relation>"}) {
    host_.clear();
    host_.reply(u"", u"GetAppletRelation", bad);
    manager_.sendToRelatedApplet(u"Msg", u"", 0);
    auto sent = host_.sent();
    // The message still goes out after a failed lookup, with an empty target, so each round
    // records two messages.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, u"GetAppletRelation");
    EXPECT_EQ(sent[1].targetId, u"");
    EXPECT_EQ(sent[1].targetVersion, u"");
  }
  EXPECT_EQ(manager_.relatedAppletName(), u"");
}

TEST(ProcessMessageManagerWithoutHostTest, SendsAnswerEmptyWithoutASendCallback) {
  RecordingHost host;
  HostInterface table = host.table(/*withSend=*/false);
  ProcessMessageManager manager;
  manager.initializeApplet(u"<CommandLineArguments/>", &table);
  // A scripted reply is waiting, so an empty answer shows that the host was not reached at all.
  host.reply(u"", u"X", u"never");
  EXPECT_EQ(manager.sendToCore(u"X", u""), u"");
  EXPECT_TRUE(host.sent().empty());
}

TEST_F(ProcessMessageManagerTest, CommandCenterSenderAddressesAndRefusesEmptyNames) {
  CommandCenterSender sender(manager_.hostCallbacks(), u"FilesPanel_BL", u"2.5", u"inst-9");
  EXPECT_FALSE(sender.sendCommand(u"", u"d", u"X", u"1", u"i"));
  EXPECT_FALSE(sender.broadcast(u"", u"d"));
  EXPECT_FALSE(sender.sendToDriftwell(u"", u"d"));
  // Names are checked before anything is handed to the host, so a refused call leaves no trace
  // there.
  EXPECT_TRUE(host_.sent().empty());

  EXPECT_TRUE(sender.sendToDriftwell(u"sync.in.request.job.getquota", u"<message/>"));
  EXPECT_TRUE(sender.broadcast(u"hubc.files.cloudsChanged", u"<c/>"));
  EXPECT_TRUE(sender.sendCommand(u"reply", u"", u"Product", u"9", u"pi"));
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 3u);
  // Rows follow the order of the three sends above, because the loop pairs them by index.
  const std::u16string targets[][3] = {
      {u"DRFW", u"", u""}, {u"Broadcast", u"", u""}, {u"Product", u"9", u"pi"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].kind, u"CmdCtr");
    EXPECT_EQ(sent[i].flag1, 1);
    EXPECT_EQ(sent[i].targetId, targets[i][0]);
    EXPECT_EQ(sent[i].targetVersion, targets[i][1]);
    EXPECT_EQ(sent[i].targetInstanceId, targets[i][2]);
    EXPECT_EQ(sent[i].sourceId, u"FilesPanel_BL");
    EXPECT_EQ(sent[i].sourceVersion, u"2.5");
    EXPECT_EQ(sent[i].sourceInstanceId, u"inst-9");
  }
}

TEST_F(ProcessMessageManagerTest, TheSubscriptionNamesThirtyMessagesInOrder) {
  CommandCenterSender sender(manager_.hostCallbacks(), u"FilesPanel_BL", u"2.5", u"inst-9");
  ASSERT_TRUE(subscribeAtCommandCentre(sender));
  auto sent = host_.sentNamed(u"HUBC.CmdCntr.registerMsg");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"");
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(sent[0].data));
  long count = 0;
  XMLNodeList list = parser.getNodeListForXQuery(u"/msgTypes/msgType", count);
  // Fatal because the fixed indexes up to 29 and the loop over the list rely on this count.
  ASSERT_EQ(count, 30);
  // These spot checks use literal texts. The loop below compares with kSubscribedMessages, which
  // would follow a reordered table without complaint.
  EXPECT_EQ(XMLParser::textOf(parser.getNodeAtIndexFromNodeList(list, 0)),
            u"sync.out.response.job.getquota");
  EXPECT_EQ(XMLParser::textOf(parser.getNodeAtIndexFromNodeList(list, 16)),
            u"sync.out.notify.job.fileprogress");
  EXPECT_EQ(XMLParser::textOf(parser.getNodeAtIndexFromNodeList(list, 29)),
            u"sync.out.response.app.ping");
  for (long i = 0; i < count; ++i) {
    XMLNode node = parser.getNodeAtIndexFromNodeList(list, i);
    EXPECT_EQ(XMLParser::textOf(node), kSubscribedMessages[i]);
    // Compares the whole attribute map, so an additional attribute fails as well as a missing one.
    EXPECT_EQ(parser.getAttrsMapOfNode(node),
              (XMLTextMap{{u"sendMessageViaMainThread", u"false"}}));
  }
}

}  // namespace
}  // namespace filespanel
