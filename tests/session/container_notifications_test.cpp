// The container's notifications through the exported functions: the panel shown and hidden, the
// container menu and its clicks, the user's feature data, the tray clicks, the folder questions
// and sign-out, with the ports of the features not built yet recorded.
#include <gtest/gtest.h>

#include <filesystem>

#include "../controller/controller_fixture.h"
#include "../controller/recording_ports.h"
#include "sync/driftwell_state.h"

namespace filespanel {
namespace {

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// Adds recorded feature ports to the controller fixture. The ports log calls as strings, which
// tests read back with callsOf, so a test can check both that a feature was asked and with which
// cloud and path. GoogleTest builds a new fixture for every test, so no log, flag or cloud list
// carries over.
class ContainerNotificationsTest : public ControllerTest {
 protected:
  // The base set-up comes first because home and features() are used right after it. Authorization
  // starts out true, so the tests that need it have it without asking, and the sign-out test can
  // watch it drop to false.
  void SetUp() override {
    ControllerTest::SetUp();
    ports->folderRoot = home.u16(u"folders");
    ports->bindTo(features());
    lifecycle().setAuthorized(true);
  }
  // The items of a menu, each as "context|enabled|displayText|order" (context "-" when absent).
  static std::vector<std::u16string> items(const std::u16string& menu) {
    // A menu that does not parse gives an empty list, the same as a menu without items. Tests that
    // expect no menu therefore compare the raw reply text instead of calling this.
    std::vector<std::u16string> found;
    XMLParser parser;
    if (!parser.initWithXMLString(menu)) return found;
    long count = 0;
    // The path is anchored at the root, so submenu entries are left out: the paused menu below
    // yields 5 items here although 13 more sit inside one of them.
    XMLNodeList list = parser.getNodeListForXQuery(u"/menuItemList/menuitem", count);
    for (long i = 0; i < count; ++i) {
      XMLTextMap fields = parser.getMapFromNode(parser.getNodeAtIndexFromNodeList(list, i));
      // The count comes before the lookup because indexing a map inserts a missing key as an empty
      // string, which would make an absent context look like an empty one. The enabled,
      // displayText and order fields are not guarded this way, so a missing one shows as nothing
      // between the bars.
      const std::u16string context = fields.count(u"context") ? fields[u"context"] : u"-";
      found.push_back(context + u"|" + fields[u"enabled"] + u"|" + fields[u"displayText"] + u"|" +
                      fields[u"order"]);
    }
    return found;
  }
  // Created with the fixture object, so it exists before SetUp binds it to the features.
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

TEST_F(ContainerNotificationsTest, ShowViewFollowsThePanelAndForwardsTheMessage) {
  signInAndLaunch();
  // This reply names the UI applet. The forwarded ShowView further down is expected at that same
  // name, FilesPanel_UI.
  host.reply(u"", u"GetAppletRelation",
             u"<relation><relative_name>FilesPanel_UI</relative_name>"
             u"<relative_version>1.0</relative_version></relation>");
  // The pin is raised first so that hiding the panel has an error to take down. Clearing the host
  // afterwards drops whatever raising it sent, which lets the checks count exact numbers of
  // messages.
  view().tray().setErrorPin(true);
  host.clear();
  const std::u16string hidden = u"<data><isvisible>0</isvisible></data>";
  EXPECT_EQ(host.deliver(u"ShowView", hidden).text, u"Success");
  EXPECT_FALSE(ui().isPanelVisible());
  auto pins = host.sentNamed(u"SET_PIN_STATUS");
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(valueOf(pins[0].data, u"//showError"), u"FALSE");
  auto forwarded = host.sentNamed(u"ShowView");
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(forwarded[0].data, hidden);
  EXPECT_EQ(forwarded[0].flag1, 1);

  // Without this clear the ShowView count at the end would be 2, since the forwarded hide would
  // still be in the log.
  host.clear();
  EXPECT_EQ(host.deliver(u"ShowView", u"<data><isvisible>1</isvisible></data>").text, u"Success");
  EXPECT_TRUE(ui().isPanelVisible());
  auto visited = host.sentNamed(u"UpdatePanelsVisitedStatus");
  ASSERT_EQ(visited.size(), 1u);
  EXPECT_EQ(visited[0].targetId, u"HomePanel_BL");
  EXPECT_EQ(visited[0].data, u"<TabId>FilesPanel_BL</TabId>");
  EXPECT_EQ(host.sentNamed(u"ShowView").size(), 1u);
}

TEST_F(ContainerNotificationsTest, TheMenuOffersWhatTheActiveCloudsStateAllows) {
  // The active cloud is read from the container's preferences, so answering GetValue with the
  // public cloud's id makes that cloud the one whose state the menu follows.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublic);
  // Used space is set to a quarter of the total, so a total of 1000 gives 250 used, the figures
  // behind the 25% in the last check. A total of 0 leaves both at 0.
  const auto setState = [&](uint32_t view, int64_t total, const std::u16string& status) {
    syncStates().update(kPublic, [&](CloudSyncState& s) {
      s.viewState = view, s.totalSpace = total, s.usedSpace = total / 4, s.statusText = status;
    });
  };
  // Undefined, migrating and disabled give no menu at all.
  setState(FA_STATE_UNDEFINED, 0, u"");
  EXPECT_EQ(host.deliver(u"GetMenuList", u"").text, u"");

  // Sync switched off leaves one disabled entry. The folder, quota and status entries are gone,
  // and so is the status text "Off".
  setState(FA_STATE_SYNC_OFF, 0, u"Off");
  EXPECT_EQ(items(host.deliver(u"GetMenuList", u"").text),
            std::vector<std::u16string>{u"MenuSyncOff|false|$$$/FilesPanel/MenuSyncOff|10"});

  // A paused public cloud with quota and recent files: open, recent, resume, quota, status.
  setState(FA_STATE_SYNC_PAUSED, 1000, u"Paused");
  preferences().setSyncPreference(kPublic, u"paused");
  RecentFiles recent;
  // Twelve changed files are two more than the submenu shows, so the limit of ten is really
  // exercised. The three deleted ones all fit, which makes 10 + 3 = 13 entries.
  for (int i = 0; i < 12; ++i)
    recent.changed.push_back(u"/f/changed" + std::u16string(1, u'a' + i));
  for (int i = 0; i < 3; ++i) recent.deleted.push_back(u"/f/gone" + std::u16string(1, u'a' + i));
  ports->recent[kPublic] = recent;
  const std::u16string menu = host.deliver(u"GetMenuList", u"").text;
  const auto got = items(menu);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], u"MenuOpenTYFolder|true|$$$/FilesPanel/MenuOpenTYFolder|10");
  EXPECT_EQ(got[1], u"MenuRecentlyChangedFiles|true|$$$/FilesPanel/MenuRecentlyChangedFiles|20");
  EXPECT_EQ(got[2], u"ContextMenuResumeSync|true|$$$/FilesPanel/MenuResumeSync|25");
  // Just the two ends of the quota line are compared here, because its text depends on the
  // localized templates, which are loaded further down and checked there in full.
  EXPECT_TRUE(got[3].starts_with(u"-|false|"));
  EXPECT_TRUE(got[3].ends_with(u"|30"));
  EXPECT_EQ(got[4], u"-|false|Paused|40");
  // The submenu: ten changed files that open, then the three deleted ones that do not.
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(menu));
  long count = 0;
  XMLNodeList sub =
      parser.getNodeListForXQuery(u"//menuItemList/menuitem/menuItemList/menuitem", count);
  ASSERT_EQ(count, 13);
  for (long i = 0; i < count; ++i) {
    XMLTextMap fields = parser.getMapFromNode(parser.getNodeAtIndexFromNodeList(sub, i));
    EXPECT_EQ(fields[u"enabled"], i < 10 ? u"true" : u"false");
  }
  // The switch is disabled while its answer is awaited.
  jobs().markPending(kPublic);
  // Index 2 is the resume entry from the list above. It keeps its place, context and text while a
  // request is pending, and its enabled field alone turns false.
  EXPECT_EQ(items(host.deliver(u"GetMenuList", u"").text)[2],
            u"ContextMenuResumeSync|false|$$$/FilesPanel/MenuResumeSync|25");

  // The quota line has every marker filled.
  host.setResponder([](const testing::RecordedMessage& m) {
    return answerLocalizeData(m, {{u"$$$/FilesPanel/MenuQuotaInfo",
                                   u"@#<usedSpace>@# of @#<totalSpace>@# used (@#<percentage>@#%)"},
                                  {u"$$$/FilesPanel/BytesText", u"@#<space>@# B"}});
  });
  // The texts are loaded while the responder is in place to supply the templates; it is removed
  // before the menu is asked for again.
  features().localization.loadLocalizedTexts();
  features().localization.initLocalization();
  host.setResponder(nullptr);
  // Each size first goes through the bytes template, so 250 becomes "250 B", and the results then
  // fill the quota template. The percentage is 250 of 1000, or 25, and the last % of the template
  // stays as plain text.
  EXPECT_EQ(items(host.deliver(u"GetMenuList", u"").text)[3],
            u"-|false|250 B of 1000 B used (25%)|30");
}

// The clicks carry no cloud id. Every expected result names p1, which comes from the GetValue
// reply standing for the active cloud.
TEST_F(ContainerNotificationsTest, MenuClicksSwitchOrOpenForTheActiveCloud) {
  signInAndLaunch();
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  // Pausing acts on an existing job, so p1 is given a running one before the click. The click then
  // sends one disable request and also stores "paused" as the user's choice.
  jobs().setJobState(u"p1", kJobOn);
  host.deliver(u"ContainerMenuItemClicked",
               u"<data><context>ContextMenuPauseSync</context></data>");
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.disable").size(), 1u);
  EXPECT_EQ(preferences().syncPreference(u"p1"), u"paused");
  auto events = host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_FALSE(events.empty());
  // The last event is checked because launching may have sent analytics events of its own before
  // the click.
  EXPECT_NE(events.back().data.find(u"Settings"), std::u16string::npos);

  // For a recent file the context holds nested XML rather than a menu name, so the handler has to
  // read the path from inside it.
  host.deliver(u"ContainerMenuItemClicked",
               u"<data><context><recentfile><filePath>/f/a.txt</filePath></recentfile></context>"
               u"</data>");
  EXPECT_EQ(ports->callsOf(u"showPathInSyncFolder"), std::vector<std::u16string>{u"p1:/f/a.txt"});
  host.deliver(u"ContainerMenuItemClicked", u"<data><context>MenuOpenTYFolder</context></data>");
  EXPECT_EQ(ports->callsOf(u"openSyncFolder"), std::vector<std::u16string>{u"p1"});
}

// States are matched with regard to case: "false" turns the panel off, while "FALSE" leaves it on.
// Entries with an empty or unknown id are passed over without failing the message.
TEST_F(ContainerNotificationsTest, FeatureEntriesSetTheFlagsByTheirExactStates) {
  struct Case {
    const char* name;
    std::u16string entries;
    bool filesPanel;
    bool privateClouds;
    bool defaultSyncOn;
  } cases[] = {
      {"upper-case FALSE keeps the panel",
       u"<feature-entry id=\"com.quorvin.oobe.hub.v1.filesPanelEnabled\" state=\"FALSE\"/>", true,
       false, false},
      {"false disables the panel",
       u"<feature-entry id=\"com.quorvin.oobe.hub.v1.filesPanelEnabled\" state=\"false\"/>", false,
       false, false},
      {"default sync on",
       u"<feature-entry id=\"com.quorvin.oobe.hub.v1.files.defaultFileSync\" state=\"ON\"/>"
       u"<feature-entry id=\"\" state=\"ENABLED\"/><feature-entry id=\"unknown\" state=\"x\"/>",
       true, false, true},
      {"private clouds",
       u"<feature-entry id=\"com.quorvin.oobe.hub.v1.tyePrivate\" state=\"ENABLED\"/>", true, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the three flags are put back each time. Otherwise the panel
    // switched off by the second case could still be off in the third, which has no panel entry
    // and expects it on.
    session().filesPanelFeatureReported(true);
    session().privateCloudFeatureReported(false);
    preferences().isDefaultFileSyncOn = false;
    EXPECT_EQ(
        host.deliver(u"UserContextData", u"<feature-response>" + c.entries + u"</feature-response>")
            .text,
        u"Success");
    EXPECT_EQ(session().flags().isFilesPanelEnabled.load(), c.filesPanel);
    EXPECT_EQ(session().flags().isTYEPEnabled.load(), c.privateClouds);
    EXPECT_EQ(preferences().isDefaultFileSyncOn.load(), c.defaultSyncOn);
  }
  // The element is left open, so the data does not parse and the message is answered with a
  // failure.
  EXPECT_EQ(host.deliver(u"UserContextData", u"<feature-response>").text, u"Failure");
}

// The default-sync entry comes first and has data of its own. If the handler took the first data
// element it found, it would read "not cloud data" instead of the cloud list, and the count of one
// private cloud would fail.
TEST_F(ContainerNotificationsTest, ThePrivateCloudDataIsItsOwnEntrysAndTheUiLearnsTheTab) {
  // An instance is registered so there is a UI to tell about the tab. The clear removes anything
  // that registering it sent.
  ui().addInstance(u"ui-1");
  host.clear();
  const std::u16string data =
      u"<feature-response>"
      u"<feature-entry id=\"com.quorvin.oobe.hub.v1.files.defaultFileSync\" state=\"ON\">"
      u"<data>not cloud data</data></feature-entry>"
      u"<feature-entry id=\"com.quorvin.oobe.hub.v1.tyePrivate\" state=\"ENABLED\"><data>"
      u"&lt;plq-response&gt;&lt;payload&gt;[{\"id\":\"p1\",\"name\":\"Work &amp; Play\","
      u"\"private\":true}]&lt;/payload&gt;&lt;/plq-response&gt;</data></feature-entry>"
      u"</feature-response>";
  EXPECT_EQ(host.deliver(u"UserContextData", data).text, u"Success");
  EXPECT_EQ(cloudModel().cloudCounts().second, 1u);
  auto enabled = host.sentNamed(u"EnableTYEPFeature");
  ASSERT_EQ(enabled.size(), 1u);
  // The tab name travels escaped, as data.
  EXPECT_EQ(testing::parsePayload(enabled[0].data).rows.size(), 1u);

  // With the private feature reported off, even a response without entries makes the UI hear of
  // the disabled state, with "Files" as the tab's name.
  session().privateCloudFeatureReported(false);
  host.deliver(u"UserContextData", u"<feature-response/>");
  auto disabled = host.sentNamed(u"DisableTYEPFeature");
  ASSERT_EQ(disabled.size(), 1u);
  EXPECT_EQ(valueOf(disabled[0].data, u"//tabDisplayName"), u"Files");
}

TEST_F(ContainerNotificationsTest, TrayClicksLaunchTheUiAndShowWhatWasClicked) {
  EXPECT_EQ(
      host.deliver(u"TrayNotificationclicked", u"<clickAction><cloudId>p1</cloudId></clickAction>")
          .text,
      u"Success");
  EXPECT_EQ(host.sentNamed(u"LaunchUIIfNotRunning").size(), 1u);
  EXPECT_EQ(ports->callsOf(u"showErrorList"), std::vector<std::u16string>{u"p1"});
  EXPECT_EQ(host.deliver(u"TrayNotificationclicked", u"<clickAction>").text, u"Failure");

  host.clear();
  // The launch reply decides what follows: on "false" no tab is shown, and on "true" exactly one
  // ShowTab goes out. The log is not cleared in between, so the final count of 1 covers both
  // clicks.
  host.reply(u"K7Container_BL", u"LaunchUIIfNotRunning", u"false");
  host.deliver(u"FilesGlobalErrorNotificationclicked", u"");
  EXPECT_TRUE(host.sentNamed(u"ShowTab").empty());
  host.reply(u"K7Container_BL", u"LaunchUIIfNotRunning", u"true");
  host.deliver(u"TYEPrivateTrayNotificationClicked", u"");
  EXPECT_EQ(host.sentNamed(u"ShowTab").size(), 1u);

  // The same message has two outcomes. With a path the file is shown in its folder, and without
  // one the cloud's folder itself is opened.
  host.deliver(u"TrayNotificationClickedForFileOperation",
               u"<clickAction><cloudId>p1</cloudId><path>/d/f.txt</path></clickAction>");
  host.deliver(u"TrayNotificationClickedForFileOperation",
               u"<clickAction><cloudId>p1</cloudId></clickAction>");
  EXPECT_EQ(ports->callsOf(u"showPathInSyncFolder"), std::vector<std::u16string>{u"p1:/d/f.txt"});
  EXPECT_EQ(ports->callsOf(u"openSyncFolder"), std::vector<std::u16string>{u"p1"});
}

// The folder can be opened when two conditions hold, and they are met here one after the other:
// there is an active cloud, and its folder exists on disk. Knowing the path is not enough, as the
// second "false" shows.
TEST_F(ContainerNotificationsTest, FolderQuestionsAndThePreferenceMetadata) {
  EXPECT_EQ(host.deliver(u"CanOpenTYFFolder", u"").text, u"false");  // no active cloud
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  const std::u16string folder = home.u16(u"folders/p1");
  ports->folderPaths[u"p1"] = folder;
  EXPECT_EQ(host.deliver(u"CanOpenTYFFolder", u"").text, u"false");  // not on disk
  std::filesystem::create_directories(testing::RecordingHost::utf8(folder));
  EXPECT_EQ(host.deliver(u"CanOpenTYFFolder", u"").text, u"true");
  host.deliver(u"OpenTYFFolder", u"");
  EXPECT_EQ(ports->callsOf(u"openSyncFolder"), std::vector<std::u16string>{u"p1"});

  const auto metadata = testing::parsePayload(host.deliver(u"GetPreferencesMetadata", u"").text);
  EXPECT_EQ(metadata.rootName, u"PanelPreferencesMetadata");
  EXPECT_EQ(metadata.rows, (testing::Outline{{u"icon", u"Files"}, {u"tabName", u"Files"}}));
  // A hidden panel gives empty metadata instead of a document with the tab's name and icon.
  host.reply(u"K7Container_BL", u"IsPanelHidden", u"true");
  EXPECT_EQ(host.deliver(u"GetPreferencesMetadata", u"").text, u"");
}

// Everything that sign-out must undo is first set up: two clouds, the private feature, an
// initialized and visible UI, and an observer whose id the destroy request has to carry.
TEST_F(ContainerNotificationsTest, SigningOutHidesTheFoldersAndForgetsTheSession) {
  signInAndLaunch();
  ASSERT_TRUE(cloudModel().parseCloudFeatureData(
      u"<plq-response><payload>[{\"id\":\"p1\",\"private\":true}]</payload></plq-response>"));
  session().privateCloudFeatureReported(true);
  cloudModel().updateClouds(true, true);
  ui().setInitialized(true);
  ui().setPanelVisible(true);
  lifecycle().observerCreated(u"obs-1");
  EXPECT_EQ(host.deliver(u"SigningOut", u"").text, u"Success");
  EXPECT_FALSE(session().flags().isSignedIn.load());
  EXPECT_FALSE(session().flags().isTYEPEnabled.load());
  EXPECT_FALSE(ui().isInitialized());
  EXPECT_FALSE(ui().isPanelVisible());
  EXPECT_FALSE(lifecycle().flags().isDriftwellAuthorized.load());
  // Both clouds arrive in a single call, joined by a comma, yet the model is empty afterwards. The
  // list therefore has to be taken before the model is cleared, or p1's folder would be left out.
  EXPECT_EQ(ports->callsOf(u"hideSyncFolders"),
            std::vector<std::u16string>{u":" + std::u16string(kPublic) + u",p1"});
  EXPECT_EQ(cloudModel().cloudCounts(), (std::pair<size_t, size_t>{0, 0}));
  auto destroyed = host.sentNamed(u"sync.in.request.observer.destroy");
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(valueOf(destroyed[0].data, u"//observerid"), u"obs-1");
  EXPECT_FALSE(host.sentNamed(u"HideStatusBar").empty());
}

TEST_F(ContainerNotificationsTest, SignInStopsAtAnEmptyProfileOrUnusableFolders) {
  session().engineLaunched();  // signed out: the tasks below are to sign the user in
  // No profile has been supplied yet, so the tasks end at the error screen and do not reach the
  // folders.
  features().signIn.runSignInTasks();
  EXPECT_EQ(ports->callsOf(u"showGlobalErrorScreen").size(), 1u);
  EXPECT_TRUE(ports->callsOf(u"initFoldersForUser").empty());

  host.reply(u"K7Container_BL", u"GetUserProfileXml",
             u"<profileData><Email>a@b.test</Email><UserID>user-1</UserID>"
             u"<AccountType>type1</AccountType></profileData>");
  ports->foldersInitialize = false;
  features().signIn.runSignInTasks();
  EXPECT_EQ(ports->callsOf(u"initFoldersForUser").size(), 1u);
  // The recorded calls add up over the test: one error screen from the empty profile and one from
  // the folders.
  EXPECT_EQ(ports->callsOf(u"showGlobalErrorScreen").size(), 2u);
  EXPECT_FALSE(session().flags().isSignedIn.load());
  // The user id is stored before the folders are tried, so it stays set although the sign-in did
  // not complete.
  EXPECT_EQ(features().store.currentUserId(), u"user-1");
}

TEST_F(ContainerNotificationsTest, TheSignInTasksReadyEveryListedCloudsRecords) {
  // The list the tasks settle: the public cloud and p1. What the last session left: p1's job, its
  // outstanding enable, its failed enable and an item error, and its stored choice, which stays.
  session().privateCloudFeatureReported(true);
  // The payload lists p1 alone. The public cloud is not in it, but the loop below still expects
  // its records to be made ready.
  ASSERT_TRUE(cloudModel().parseCloudFeatureData(
      u"<plq-response><payload>[{\"id\":\"p1\"}]</payload></plq-response>"));
  jobs().setJobState(u"p1", kJobOn);
  jobs().markPending(u"p1");
  jobs().addFailedEnable(kFailedConnectivity, u"p1");
  ASSERT_TRUE(view().records().appendItemError(u"p1", u"<error/>"));
  preferences().setCloudPreference(u"p1", {u"on", u"/p1"});
  host.reply(u"K7Container_BL", u"GetUserProfileXml",
             u"<profileData><Email>a@b.test</Email><UserID>user-1</UserID>"
             u"<AccountType>type1</AccountType></profileData>");
  features().signIn.runSignInTasks();  // the engine is not running: no jobs are made
  ASSERT_TRUE(session().flags().isSignedIn.load());
  for (const std::u16string cloud : {kPublic, u"p1"}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(cloud));
    EXPECT_TRUE(syncStates().contains(cloud));
    EXPECT_TRUE(preferences().hasCloudPreference(cloud));
    EXPECT_TRUE(view().records().itemErrors(cloud).empty());
    EXPECT_FALSE(jobs().jobState(cloud).has_value());
    EXPECT_FALSE(jobs().isPending(cloud));
    EXPECT_FALSE(jobs().isFailedEnable(kFailedConnectivity, cloud));
  }
  // The public cloud had no stored choice, so it gets the default of off with no folder, while p1
  // keeps what was stored.
  EXPECT_EQ(preferences().cloudPreference(kPublic), (CloudPreference{u"off", u""}));
  EXPECT_EQ(preferences().cloudPreference(u"p1"), (CloudPreference{u"on", u"/p1"}));
}

TEST_F(ContainerNotificationsTest, TheSignInTasksForgetTheDialogsOfAnEarlierSession) {
  ScopedClockScale fast(0.001);  // the short wait for the destroys' answers
  signInAndLaunch();
  features().errorDialogs.showFolderMissingDialog(kPublic, u"LocalFolderMissing", u"Tessary Files",
                                                  home.u16(u"sync"));
  // Confirms there is a dialog to forget; without it the empty check after the tasks would prove
  // nothing.
  ASSERT_EQ(features().errorDialogs.records().records().size(), 1u);
  host.reply(u"K7Container_BL", u"GetUserProfileXml",
             u"<profileData><Email>a@b.test</Email><UserID>user-1</UserID>"
             u"<AccountType>type1</AccountType></profileData>");
  features().signIn.runSignInTasks();
  ASSERT_TRUE(session().flags().isSignedIn.load());
  EXPECT_TRUE(features().errorDialogs.records().records().empty());
  // The UI's next start shows no stale dialog.
  host.clear();
  host.deliver(u"Init", u"<data><uiInstanceID>ui-1</uiInstanceID></data>");
  EXPECT_TRUE(host.sentNamed(u"ShowSyncErrorDialog").empty());
}

TEST_F(ContainerNotificationsTest, TheSignInTasksLeaveAJobChosenMeanwhileToTheEngine) {
  ScopedClockScale fast(0.001);  // the short wait for the destroys' answers
  signInAndLaunch();
  lifecycle().setAuthorized(true);
  host.reply(u"K7Container_BL", u"GetUserProfileXml",
             u"<profileData><Email>a@b.test</Email><UserID>user-1</UserID>"
             u"<AccountType>type1</AccountType></profileData>");
  // While the tasks run, the user's choice of cloud creates the public cloud's job on another
  // thread; here it lands as the tasks register the observer.
  host.setOnSend([this](const testing::RecordedMessage& m) {
    if (m.name == u"sync.in.request.observer.create") jobs().setJobState(kPublic, u"paused");
  });
  features().signIn.runSignInTasks();
  host.setOnSend(nullptr);
  ASSERT_TRUE(session().flags().isSignedIn.load());
  // Destroy requests for other clouds are allowed. What matters is that none names the public
  // cloud, whose job appeared after the tasks began, and that its job record is still there at the
  // end.
  for (const auto& destroy : host.sentNamed(u"sync.in.request.job.destroy")) {
    EXPECT_NE(valueOf(destroy.data, u"//cloudid"), kPublic);
  }
  EXPECT_TRUE(jobs().jobState(kPublic).has_value());
}

}  // namespace
}  // namespace filespanel
