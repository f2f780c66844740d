// The controller's initialization, message table, shared operations and its own handlers.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "controller_fixture.h"
#include "host/analytics_event.h"
#include "payload_outline.h"
#include "plugin/handler_table.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

// The names of the messages sent, with runs of one name folded into one entry.
std::vector<std::u16string> foldedNames(const RecordingHost& host) {
  std::vector<std::u16string> names;
  for (const auto& m : host.sent()) {
    // Only the last kept name is compared, so a name that comes back after another one is listed
    // again: A, A, B, A folds to A, B, A. The order of sending is kept, and a host that sent
    // nothing gives an empty list.
    if (names.empty() || names.back() != m.name) names.push_back(m.name);
  }
  return names;
}

// The expected number of single requests is counted from kMainTextKeys itself, so adding or
// removing a kSingle row moves the expectation with it and no number in the tests has to be
// changed.
size_t singleKeyCount() {
  size_t count = 0;
  for (const TextKeyInfo& row : kMainTextKeys) count += row.request == kSingle ? 1 : 0;
  return count;
}

TEST(ControllerInitialization, SubscribesLoadsTheTextsThenAsksWhetherThePanelIsMasked) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  host.setResponder([](const testing::RecordedMessage& m) { return answerLocalizeData(m); });
  host.reply(u"K7Container_BL", u"IsPanelMasked", u"true");
  HostInterface table = host.table();
  std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5", u"instance-7");
  startFreshController();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  EXPECT_EQ(foldedNames(host), (std::vector<std::u16string>{u"HUBC.CmdCntr.registerMsg",
                                                            u"LocalizeData", u"IsPanelMasked"}));
  // One bulk request, then one request for each key the bulk request leaves out.
  auto requests = host.sentNamed(u"LocalizeData");
  ASSERT_EQ(requests.size(), 1 + singleKeyCount());
  EXPECT_EQ(requestedKeys(requests[0].data), bulkRequestKeys());
  EXPECT_EQ(requests[0].targetId, u"LocManager_CoreExt");
  EXPECT_EQ(requestedKeys(requests[1].data),
            std::vector<std::u16string>{textKeyInfo(TextKey::LoadTimeDelayHeading).key});

  testing::PanelFeaturesProbe graph = getController().features();
  EXPECT_EQ(graph.localization.text(TextKey::Title), u"Files");
  EXPECT_EQ(graph.localization.text(TextKey::DecimalSeperator), u".");
  EXPECT_EQ(graph.cloudPorts.publicCloudName(), kLocalizedPublicCloudName);
  // The preference texts wait for the preference page.
  EXPECT_EQ(graph.localization.text(TextKey::PreferencesSyncing), u"");

  auto masked = host.sentNamed(u"IsPanelMasked");
  EXPECT_EQ(masked[0].targetVersion, u"2.5");
  EXPECT_EQ(masked[0].data, u"FilesPanel_UI");
  EXPECT_TRUE(graph.session.flags().isPanelMasked.load());
  EXPECT_TRUE(host.hasLogContaining(u"Is Files Panel masked - 1"));
  EXPECT_TRUE(host.hasLogContaining(u"Files panel initialize"));
  EXPECT_TRUE(host.hasLogContaining(u"initLocalization done"));
  EXPECT_TRUE(graph.store.isReady());
  EXPECT_TRUE(std::filesystem::is_regular_file(home.dataHome() / "Quorvin/OOBE/filesync.db"));
  EXPECT_FALSE(host.hasLogContaining(u"There is some error in initialising the database"));

  // The two container clients speak for this instance, each to its own container applet.
  host.clear();
  host.reply(u"K7Container_BL", u"HideStatusBar", u"true");
  EXPECT_TRUE(graph.links.container().hideStatusBar());
  EXPECT_FALSE(graph.links.nativeContainer().showReLaunchDialog());
  auto sent = host.sent();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& m : sent) {
    EXPECT_EQ(m.kind, u"Applet");
    EXPECT_EQ(m.targetVersion, u"1.0");
    EXPECT_EQ(m.sourceId, u"FilesPanel_BL");
    EXPECT_EQ(m.sourceVersion, u"1.0");
    EXPECT_EQ(m.sourceInstanceId, u"instance-7");
    EXPECT_EQ(m.data, u"<container/>");
  }
  EXPECT_EQ(sent[0].targetId, u"K7Container_BL");
  EXPECT_EQ(sent[1].targetId, u"K7Container_UINative");
  EXPECT_EQ(sent[1].name, u"ShowReLaunchDialog");
}

// The store exists from the start; until initialization opens it, it reads nothing and writes
// nothing, and its lines reach the host once the host is known.
TEST(ControllerInitialization, BeforeInitializationTheStoreIsUnreadyAndFailsItsOperations) {
  testing::TempHome home;
  startFreshController();
  FileSyncDataManager& store = testing::PanelFeaturesProbe(getController().features()).store;
  EXPECT_FALSE(store.isReady());
  std::u16string path;
  EXPECT_EQ(store.getSyncFolderPathForCurrentUser(path), StoreRead::kFailed);
  EXPECT_FALSE(store.setSyncStatusForCloudId(u"cloud-1", u"on"));
  EXPECT_FALSE(std::filesystem::exists(home.dataHome() / "Quorvin/OOBE/filesync.db"));

  RecordingHost host;
  HostInterface table = host.table();
  std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  EXPECT_TRUE(store.isReady());
  EXPECT_TRUE(host.hasLogContaining(u"Going to create the filesync DB at path"));
}

TEST(ControllerInitialization, AStoreThatCannotOpenIsLoggedAndInitializationGoesOn) {
  testing::TempHome home;
  // The folder that should hold filesync.db is a file, so the store can be neither opened nor
  // created.
  std::ofstream(home.dataHome() / "Quorvin") << "not a folder";
  RecordingHost host;
  HostInterface table = host.table();
  std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
  startFreshController();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  testing::PanelFeaturesProbe graph = getController().features();
  EXPECT_FALSE(graph.store.isReady());
  bool logged = false;
  for (const auto& entry : host.logs()) {
    if (entry.line == u"There is some error in initialising the database") {
      logged = entry.level == kLogError;
    }
  }
  EXPECT_TRUE(logged);
  // The store's attempt to recreate the file is reported through the panel's analytics event.
  auto events = host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_FALSE(events.empty());
  auto event = testing::parsePayload(events[0].data);
  ASSERT_GE(event.rows.size(), 3u);
  EXPECT_EQ(event.rows[0],
            (std::pair<std::u16string, std::u16string>{u"eventCode", u"HUBC_FILES_SYNC_ERROR"}));
  EXPECT_EQ(event.rows[2].first, u"eventParamData/eventParam");
  EXPECT_TRUE(event.rows[2].second.starts_with(u"SQLITE_"));
  EXPECT_EQ(host.sentNamed(u"IsPanelMasked").size(), 1u);
  std::u16string path;
  EXPECT_EQ(graph.store.getSyncFolderPathForCurrentUser(path), StoreRead::kFailed);
  // Shutting down without a store is still a clean answer.
  EXPECT_EQ(host.deliver(u"ShuttingDown", u"").text, u"Success");
  EXPECT_TRUE(graph.session.flags().isShuttingDown.load());
}

// A localization extension that is missing or answers garbage leaves every text empty, and the
// panel still initializes and asks the container whether it is masked.
struct BadLocalization {
  // Becomes the last part of the test's name through the generator below, so it must be unique
  // among the cases and hold only letters, digits or underscores.
  const char* name;
  // An absent value means the host gives no answer at all, while an empty string is an answer with
  // nothing in it. The two are separate cases, Missing and Empty.
  std::optional<std::u16string> reply;
};

// Derives straight from TestWithParam, so the test body has to create the home, the host and the
// controller itself, in the same order as the tests above.
class ControllerInitializationWithBadLocalization
    : public ::testing::TestWithParam<BadLocalization> {};

TEST_P(ControllerInitializationWithBadLocalization, LeavesEmptyTextsAndGoesOn) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  const BadLocalization& c = GetParam();
  host.setResponder([&c](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
    if (m.name != u"LocalizeData") return std::nullopt;
    return c.reply;
  });
  HostInterface table = host.table();
  std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
  startFreshController();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  EXPECT_EQ(foldedNames(host), (std::vector<std::u16string>{u"HUBC.CmdCntr.registerMsg",
                                                            u"LocalizeData", u"IsPanelMasked"}));
  // Nothing was cached, so every text of the main list was asked for on its own.
  EXPECT_EQ(host.sentNamed(u"LocalizeData").size(), 1 + kMainTextCount);
  testing::PanelFeaturesProbe graph = getController().features();
  for (const TextKeyInfo& row : kMainTextKeys) {
    SCOPED_TRACE(RecordingHost::utf8(row.key));
    EXPECT_EQ(graph.localization.text(row.id), u"");
  }
  EXPECT_EQ(graph.cloudPorts.publicCloudName(), u"");
  EXPECT_TRUE(graph.links.container().connected());
}

// Each reply fails at a different stage: NotXml breaks off inside an attribute, OtherRoot is well
// formed but has no data element, and DataWithoutKey has a data element without the toLocalize
// attribute that names the text.
INSTANTIATE_TEST_SUITE_P(
    Replies, ControllerInitializationWithBadLocalization,
    ::testing::Values(BadLocalization{"Missing", std::nullopt}, BadLocalization{"Empty", u""},
                      BadLocalization{"NotXml", u"<localizedData><data toLocalize="},
                      BadLocalization{"OtherRoot", u"<answers><item>Files</item></answers>"},
                      BadLocalization{"DataWithoutKey", u"<x><data>no key</data></x>"}),
    [](const ::testing::TestParamInfo<BadLocalization>& info) { return info.param.name; });

using ControllerLocalConfig = ControllerTest;

// The configuration client is made when localConfig is first called. Two threads race for that
// first call, and afterwards a further call must return the same client without sending anything.
TEST_F(ControllerLocalConfig, CreatedAndLoadedOnFirstUseOnly) {
  testing::TempHome home;
  std::filesystem::path file = home.path() / "local-config.xml";
  std::ofstream(file)
      << R"(<K7Config><config><namespace name="hubc.panel.files">)"
         R"(<entry name="UpgradeStorageUrl">https://u.example/a?b=1&amp;c=2</entry>)"
         R"(</namespace></config></K7Config>)";
  host.reply(u"K7Prefs_CoreExt", u"GetLocalConfigXmlPath",
             u"<k7prefs><output>" + home.u16(file.filename()) + u"</output></k7prefs>");
  // Two first uses at once: each sees the loaded configuration and one client remains.
  std::vector<LocalConfigClient*> clients(2);
  std::vector<std::u16string> values(2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < clients.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // The vectors are captured by reference, which needs no lock: they already have their full
    // size, and each thread writes only its own element.
    threads.emplace_back([&, i] {
      clients[i] = &features().links.localConfig();
      values[i] = clients[i]->getConfigValue(u"hubc.panel.files", u"UpgradeStorageUrl");
    });
  }
  for (auto& t : threads) t.join();
  // The expected text still contains the entity for the ampersand, as it stands in the file.
  // getConfigValue hands the value out in its escaped form, so a caller that needs the plain
  // address has to unescape it.
  for (const auto& value : values) EXPECT_EQ(value, u"https://u.example/a?b=1&amp;c=2");
  EXPECT_EQ(clients[0], clients[1]);
  const size_t asked = host.sentNamed(u"GetLocalConfigXmlPath").size();
  EXPECT_GE(asked, 1u);
  // Depending on timing, one thread or both may ask for the path before a client is in place. Two
  // requests are therefore acceptable, but two different clients are not, as the comparison above
  // requires.
  EXPECT_LE(asked, 2u);
  auto request = host.sentNamed(u"GetLocalConfigXmlPath")[0];
  EXPECT_EQ(request.sourceVersion, u"2.5");
  EXPECT_EQ(request.sourceInstanceId, u"instance-1");

  host.clear();
  // By now the client is in place, so this call gives back the same address and the cleared host
  // records no new message.
  EXPECT_EQ(&features().links.localConfig(), clients[0]);
  EXPECT_TRUE(host.sent().empty());
}

using ControllerMessageTable = ControllerTest;

// Each name is looked up in both maps, so the test fails for a name that is missing as well as for
// one registered in the wrong map or in both. A handler that moves between the maps has to move
// between these lists too.
TEST_F(ControllerMessageTable, EachNameInExactlyOneMapAndLaterHandlersUndefined) {
  std::vector<std::u16string> dataNames = {
      u"MoveSyncFolderClickedCancel", u"NetworkDriveErrorDialogClickedCancel",
      u"driftwellTerminated",         u"canSelfUpdate",
      u"IsPrivateCloudAvailable",     u"ErrorCustomerSupportClicked",
      u"sync.out.notify.job.status"};
  // The preference page's messages.
  dataNames.insert(dataNames.end(),
                   {u"CreatePrefsView", u"ShowingPreferences", u"HandlePrefMessagesFromUI",
                    u"TurnFileSyncOn", u"GetFileSyncPref"});
  // The panel UI's requests and the answers to its dialogs.
  dataNames.insert(
      dataNames.end(),
      {u"Init", u"OnUIQuit", u"HandleMessagesFromUI", u"openFolderForCloud", u"UpdateCloudsInfo",
       u"HandleErrorScreenReloadClick", u"GlobalErrorRetryClicked", u"FILES_NO_NETWORK_ERROR_RETRY",
       u"FILES_NO_NETWORK_ERROR_RETRYCancel", u"SyncErrorDialogResponse"});
  for (const auto& name : dataNames) {
    SCOPED_TRACE(RecordingHost::utf8(name));
    EXPECT_TRUE(controller().handlers().findData(name).has_value());
    EXPECT_FALSE(controller().handlers().findMessage(name).has_value());
  }
  for (const std::u16string name :
       {u"SignedOut", u"ShuttingDown", u"hubc.app.GetActiveCloudRequest",
        u"hubc.app.ChangeActiveCloudRequest"}) {
    SCOPED_TRACE(RecordingHost::utf8(name));
    EXPECT_TRUE(controller().handlers().findMessage(name).has_value());
    EXPECT_FALSE(controller().handlers().findData(name).has_value());
  }
  // Names outside the table (a message of no handler, a name in the wrong case) are not defined.
  for (const std::u16string name : {u"sync.out.notify.job.fileprogress", u"canselfupdate"}) {
    SCOPED_TRACE(RecordingHost::utf8(name));
    testing::DeliveryReply reply = host.deliver(name, u"<x/>");
    EXPECT_EQ(reply.text, u"");
    // An undefined name gets an empty answer and a warning that repeats the name. The second name
    // differs from canSelfUpdate only in case, which shows that the lookup is case-sensitive.
    EXPECT_TRUE(host.hasLogContaining(u"WARN: " + name + u" message is not defined"));
  }
}

using ControllerHandlers = ControllerTest;

TEST_F(ControllerHandlers, CanSelfUpdateAnswersOneOrZero) {
  const auto canSelfUpdate = [this] { return host.deliver(u"canSelfUpdate", u"").text; };
  EXPECT_EQ(canSelfUpdate(), u"1");
  session().folderPickerOpened();  // as while the folder picker is open
  EXPECT_EQ(canSelfUpdate(), u"0");
  session().folderPickerClosed();
  EXPECT_EQ(host.deliver(u"ErrorCustomerSupportClicked", u"garbage<").text, u"Success");
  EXPECT_TRUE(host.sent().empty());

  // A move's holds: the first switches sign-out and quitting off, the last one back on, and
  // until then the container may not update.
  std::unique_ptr<MoveHolds::Hold> proposal = session().moveHolds().hold();
  std::unique_ptr<MoveHolds::Hold> move = session().moveHolds().hold();
  EXPECT_EQ(canSelfUpdate(), u"0");
  proposal.reset();
  EXPECT_EQ(canSelfUpdate(), u"0");
  const auto names = [this] {
    std::vector<std::u16string> sent;
    for (const auto& m : host.sent()) sent.push_back(m.name);
    return sent;
  };
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"DisableSignOut", u"DisableQuit"}));
  move.reset();
  EXPECT_EQ(canSelfUpdate(), u"1");
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"DisableSignOut", u"DisableQuit",
                                                  u"EnableSignOut", u"EnableQuit"}));
}

// What the panel then shows is the view's (ViewTest); nothing is asked of the engine that went.
TEST_F(ControllerHandlers, DriftwellTerminatedClearsTheLaunchFlagAndAsksNothingOfTheEngine) {
  signInAndLaunch();
  EXPECT_EQ(host.deliver(u"driftwellTerminated", u"").text, u"Success");
  EXPECT_FALSE(session().flags().isDriftwellLaunched.load());
  EXPECT_TRUE(session().flags().isSignedIn.load());
  for (const auto& m : host.sent())
    EXPECT_NE(m.targetId, u"DRFW") << testing::RecordingHost::utf8(m.name);
}

TEST_F(ControllerHandlers, SignedOutForgetsThePerCloudRecords) {
  signInAndLaunch();
  host.reply(u"K7Container_BL", u"IsPanelHidden", u"true");
  host.deliver(u"SignInComplete", u"");
  ASSERT_TRUE(session().flags().isPanelHidden.load());
  syncStates().update(u"c", [](CloudSyncState& s) { s.usedSpace = 5; });
  preferences().setCloudPreference(u"c", {u"on", u"Tessary Files"});
  features().fileOperations.recordEvents(u"c", {{FileOperation{1, u"/a", false}, true}});
  cloudModel().setCloudJobState(u"c", 1);
  jobs().setJobState(u"c", kJobOn);
  jobs().markPending(u"c");
  jobs().addFailedEnable(kFailedGeneric, u"c");
  LastViewSent shown;
  shown.viewState = FA_STATE_SYNCED;
  view().records().setLastSent(u"c", shown);
  ASSERT_TRUE(view().records().appendItemError(u"c", u"<error/>"));
  features().errorDialogs.showFolderMissingDialog(u"c", u"LocalFolderMissing", u"Tessary Files",
                                                  home.u16(u"sync"));
  ASSERT_FALSE(features().errorDialogs.records().records().empty());
  EXPECT_EQ(host.deliver(u"SignedOut", u"").text, u"Success");
  EXPECT_FALSE(session().flags().isSignedIn.load());
  EXPECT_FALSE(session().flags().isPanelHidden.load());
  EXPECT_FALSE(session().flags().isSignInCompleteReceived.load());
  EXPECT_FALSE(syncStates().contains(u"c"));
  EXPECT_FALSE(preferences().hasCloudPreference(u"c"));
  EXPECT_TRUE(features().fileOperations.pending(u"c").empty());
  EXPECT_TRUE(features().fileOperations.recentFiles(u"c").deleted.empty());
  EXPECT_EQ(cloudModel().cloudJobState(u"c"), 0);
  EXPECT_TRUE(ui().instances().empty());
  EXPECT_TRUE(jobs().jobs().empty());
  EXPECT_FALSE(jobs().isPending(u"c"));
  EXPECT_FALSE(jobs().isFailedEnable(kFailedGeneric, u"c"));
  EXPECT_EQ(view().records().lastSent(u"c"), LastViewSent{});
  EXPECT_TRUE(view().records().itemErrors(u"c").empty());
  EXPECT_TRUE(features().errorDialogs.records().records().empty());
}

// The session and a waiting thread share the event. Sign-out drops the session's reference but
// does not signal, so the waiter runs into its time limit, and the reference it holds keeps the
// event alive until then.
TEST_F(ControllerHandlers, SignInEventConcurrencySignOutDropsItWhileAWaiterHoldsIt) {
  ScopedClockScale fast(0.001);  // the 20-second bound lasts 20 ms
  std::shared_ptr<OOBE_Event_t> event = session().createSignInCompleteEvent();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(session().createSignInCompleteEvent(), event);  // one event at a time
  std::atomic<int> result{-1};
  // The reference is copied here, on the test's own thread. If the new thread fetched it, sign-out
  // might come first and it would get a null pointer.
  std::thread waiter(
      [&result, held = session().signInCompleteEvent()] { result = WaitforEvent(held.get()); });
  // The test gives up its own reference, so that after sign-out the waiter is the one left holding
  // the event.
  event.reset();
  EXPECT_EQ(host.deliver(u"SignedOut", u"").text, u"Success");
  EXPECT_EQ(session().signInCompleteEvent(), nullptr);
  waiter.join();
  EXPECT_EQ(result.load(), kEventTimedOut);
  // The next sign-in gets an event of its own.
  std::shared_ptr<OOBE_Event_t> fresh = session().createSignInCompleteEvent();
  ASSERT_NE(fresh, nullptr);
  // The signal is given before the wait starts and must not be lost: the wait that follows returns
  // as signalled.
  SetEvnt(fresh.get());
  EXPECT_EQ(WaitforEvent(fresh.get()), kEventSignalled);
}

TEST_F(ControllerHandlers, ShuttingDownCommitsAndClosesTheStore) {
  FileSyncDataManager* store = &features().store;
  ASSERT_TRUE(store->isReady());
  store->setCurrentUser(u"me@example.com", u"user-1", u"type-1");
  ASSERT_TRUE(store->addNewRecordInUserBucketMappingTable(u"cloud-1", u"Cloud", u"b1", u"on"));
  ASSERT_TRUE(store->setSyncStatusForCloudId(u"cloud-1", u"paused"));
  EXPECT_EQ(host.deliver(u"ShuttingDown", u"ignored").text, u"Success");
  EXPECT_TRUE(session().flags().isShuttingDown.load());
  EXPECT_FALSE(store->isReady());
  std::u16string status;
  EXPECT_EQ(store->getSyncStatusForCloudId(u"cloud-1", status), StoreRead::kFailed);
  // What was written before the shutdown is in the file.
  FileSyncDataManager reopened;
  ASSERT_TRUE(reopened.initDatabase());
  reopened.setCurrentUser(u"me@example.com", u"user-1", u"type-1");
  ASSERT_EQ(reopened.getSyncStatusForCloudId(u"cloud-1", status), StoreRead::kFound);
  EXPECT_EQ(status, u"paused");
  reopened.closeDatabase();
}

using ControllerSharedOperations = ControllerTest;

// Sending to a user interface that is not running returns false, and the message itself is not
// among those sent: the single message recorded is the launch request to the container. A caller
// that needs its view update shown has to send it again later.
TEST_F(ControllerSharedOperations, SendToUiLaunchesTheUiWhenItIsNotRunning) {
  EXPECT_FALSE(ui().send(u"UPDATE_VIEW", u"<v/>", UiDelivery::kAsynchronous));
  auto sent = host.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, u"LaunchUIIfNotRunning");
  EXPECT_EQ(sent[0].targetId, u"K7Container_BL");
  EXPECT_EQ(sent[0].targetVersion, u"2.5");
  EXPECT_EQ(sent[0].flag1, 1);
  EXPECT_EQ(valueOf(sent[0].data, u"/arguments/appletID"), u"FilesPanel_BL");
  EXPECT_EQ(valueOf(sent[0].data, u"/arguments/appletVersion"), u"2.5");

  host.clear();
  ui().setInitialized(true);
  EXPECT_TRUE(ui().send(u"A", u"<a/>", UiDelivery::kAsynchronous));
  EXPECT_TRUE(ui().send(u"B", u"<b/>", UiDelivery::kWaitForReply));
  sent = host.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(sent[0].targetVersion, u"1.0");
  // The delivery mode decides flag1: 1 for the asynchronous message A, 0 for message B, which
  // waits for a reply.
  EXPECT_EQ(sent[0].flag1, 1);
  EXPECT_EQ(sent[1].flag1, 0);
  EXPECT_EQ(sent[1].data, u"<b/>");
}

TEST_F(ControllerSharedOperations, PanelHiddenWhenEitherPanelIsAndBothAreAsked) {
  struct Case {
    const char* name;
    const char16_t* own;
    const char16_t* assets;
    bool hidden;
  };
  for (const Case& c :
       {Case{"Neither", u"false", u"", false}, Case{"Own", u"true", u"x", true},
        Case{"OnlyAssets", u"", u"true", true}, Case{"NotExactTrue", u"TRUE", u"true ", false}}) {
    // The answer counts only when it is exactly "true", so "TRUE" and "true" with a trailing space
    // both read as visible. Both panels are asked even if the first answer already settles the
    // result, as in the Own case.
    SCOPED_TRACE(c.name);
    host.clear();
    host.setResponder([&](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
      if (m.name != u"IsPanelHidden") return std::nullopt;
      return m.data == u"AssetsPanel_BL" ? c.assets : c.own;
    });
    EXPECT_EQ(session().isPanelUIHidden(), c.hidden);
    auto asked = host.sentNamed(u"IsPanelHidden");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].data, u"FilesPanel_BL");
    EXPECT_EQ(asked[1].data, u"AssetsPanel_BL");
    EXPECT_EQ(asked[0].targetVersion, u"2.5");
  }
}

TEST_F(ControllerSharedOperations, PanelActiveAsksTheContainerOnlyWhenTheFlagsAllow) {
  EXPECT_FALSE(session().isPanelActive());
  signInAndLaunch();
  session().panelFrozen();
  EXPECT_FALSE(session().isPanelActive());
  EXPECT_TRUE(host.sentNamed(u"IsPanelHidden").empty());
  session().panelUnfrozen();
  EXPECT_TRUE(session().isPanelActive());
  EXPECT_EQ(host.sentNamed(u"IsPanelHidden").size(), 2u);
  host.reply(u"K7Container_BL", u"IsPanelHidden", u"true");
  EXPECT_FALSE(session().isPanelActive());
}

TEST_F(ControllerSharedOperations, ErrorPinIsSentOnlyOnChange) {
  view().tray().setErrorPin(false);
  EXPECT_TRUE(host.sent().empty());
  view().tray().setErrorPin(true);
  view().tray().setErrorPin(true);
  view().tray().setErrorPin(false);
  auto sent = host.sentNamed(u"SET_PIN_STATUS");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");  // even though the UI has not started
  EXPECT_EQ(sent[0].flag1, 0);
  EXPECT_EQ(valueOf(sent[0].data, u"/data/showError"), u"TRUE");
  EXPECT_EQ(valueOf(sent[1].data, u"/data/showError"), u"FALSE");
}

TEST_F(ControllerSharedOperations, AnalyticsEventCarriesCodeAndNamedParameters) {
  AnalyticsEvent event;
  event.eventCode = u"HUBC_PANEL_MASKED";
  event.userGuid = u"user-1";
  event.parameters = {{u"PanelName", u"FILES_PANEL"}, {u"Second", u"2"}};
  sendAnalyticsEvent(controller(), event);
  auto sent = host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"Analytics_CoreExt");
  EXPECT_EQ(sent[0].targetVersion, u"1.0");
  EXPECT_EQ(sent[0].flag1, 0);
  auto payload = testing::parsePayload(sent[0].data);
  EXPECT_EQ(payload.rootName, u"event");
  EXPECT_EQ(payload.rows, (testing::Outline{{u"eventCode", u"HUBC_PANEL_MASKED"},
                                            {u"userGuid", u"user-1"},
                                            {u"eventParamData", u""},
                                            {u"eventParamData/eventParam", u"FILES_PANEL"},
                                            {u"eventParamData/eventParam", u"2"}}));
  // The outline above holds element texts only, so a parameter's name, which is an attribute, is
  // checked separately. XPath counts from 1, so [2] is the second parameter.
  EXPECT_EQ(attributeOf(sent[0].data, u"/event/eventParamData/eventParam[2]", u"name"), u"Second");
}

TEST_F(ControllerSharedOperations, PrivateCloudModeAndAvailability) {
  struct Case {
    const char* name;
    bool masked, tyep, filesEnabled;
    const char* payload;
    bool adopt;
    bool mode, available;
  };
  for (const Case& c : {
           Case{"NothingKnownPublicUsable", false, true, true, "[]", false, true, false},
           Case{"OnePrivateIncoming", false, true, true, R"([{"id":"p1"}])", false, true, true},
           Case{"OnePrivateIncomingPublicUnusable", false, true, false, R"([{"id":"p1"}])", false,
                true, true},
           Case{"MaskedNoPrivateMode", true, true, true, "[]", false, false, false},
           Case{"AdoptedPublicOnly", false, true, true, "[]", true, true, false},
           Case{"AdoptedPublicAndPrivate", false, true, true, R"([{"id":"p1"}])", true, true, true},
       }) {
    SCOPED_TRACE(c.name);
    session().panelMaskAnswered(c.masked);
    session().privateCloudFeatureReported(c.tyep);
    session().filesPanelFeatureReported(c.filesEnabled);
    cloudModel().clearCloudsAndActiveCloud();
    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>" + UTF8ToNative(c.payload) + u"</payload></plq-response>"));
    if (c.adopt) {
      cloudModel().updateClouds(session().isPublicCloudUsable(), session().isPrivateCloudMode());
    }
    EXPECT_EQ(session().isPrivateCloudMode(), c.mode);
    EXPECT_EQ(session().isPrivateCloudAvailable(), c.available);
    EXPECT_EQ(host.deliver(u"IsPrivateCloudAvailable", u"").text, c.available ? u"true" : u"false");
  }
}

}  // namespace
}  // namespace filespanel
