// The preference page on its own: the real cloud model, preferences, their storage, localization
// and job lifecycle on a frame manager, with a fake session, recording ports for the folders,
// records and files service, and a stand-in of the preferences extension.
#include "preferencespage/preference_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "../controller/controller_fixture.h"
#include "../controller/recording_ports.h"
#include "../sync/feature_fakes.h"
#include "../sync/feature_host.h"
#include "installed_engine.h"
#include "stored_values.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// Returns an empty text both when the XML does not parse and when the query finds nothing, so
// expecting an empty text here does not prove that the element exists.
std::u16string valueOf(const std::u16string& xml, const std::u16string& query) {
  XMLParser parser;
  std::u16string value;
  if (parser.initWithXMLString(xml)) parser.stringValueForXQuery(query, value);
  return value;
}

// A localized text as the fixture's localization extension answers it: the key itself.
std::u16string key(const std::u16string& name) { return u"$$$/FilesPanel/" + name; }

// Plays both roles the page asks for, panel state and session, so one flag set by a test is seen
// through either interface. The defaults describe a usable page: not frozen or masked, public
// cloud offered, first grant processed.
class FakePageSession : public ViewPanelState, public PreferencePageSession {
 public:
  bool isSignedIn() override { return true; }
  bool isPanelActive() override { return true; }
  bool isPanelFrozen() override { return frozen.load(); }
  bool isPanelMasked() override { return masked.load(); }
  bool isTYEPEnabled() override { return privateClouds.load(); }
  bool isFilesPanelEnabled() override { return filesPanel.load(); }
  bool isAuthGrantProcessed() override { return granted.load(); }
  // One-way: nothing in the fixture lowers the flag again, and a fresh session for each test
  // brings it back to false.
  void holdSelfUpdate() override { selfUpdateHeld.store(true); }

  std::atomic<bool> frozen{false};
  std::atomic<bool> masked{false};
  std::atomic<bool> privateClouds{false};
  std::atomic<bool> filesPanel{true};
  std::atomic<bool> granted{true};
  std::atomic<bool> selfUpdateHeld{false};
};

// Wires the page to real collaborators and drives it through the manager's handler table, as the
// host would. Results are observed in three places: messages recorded by the host, calls recorded
// by the ports, and the state of the preferences.
class PreferencePageTest : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared, not in the order written here, so
  // a collaborator must be declared above the members that take it.
  PreferencePageTest()
      : syncLinks(fh.manager.hostCallbacks()),
        localization(fh.manager),
        clouds(cloudPorts, fh.manager.hostCallbacks()),
        store(fh.manager.hostCallbacks()),
        storage(fh.manager, clouds, preferences, store),
        lifecycle(fh.manager, fh.links, syncLinks, clouds, jobs, preferences),
        page(PreferencePage::Collaborators{fh.manager, fh.links, localization, clouds, preferences,
                                           storage, syncLinks, lifecycle}) {
    setenv("FILESPANEL_PROGRAM_FILES", programs().c_str(), 1);
    // Localization requests are tried first and the rest fall through to the stored values. The
    // responder is in place before initLocalization(), so requests made there already get an
    // answer.
    fh.host.setResponder([this](const testing::RecordedMessage& m) {
      if (auto localized = answerLocalizeData(m)) return localized;
      return stored.answer(m);
    });
    localization.initLocalization();
    lifecycle.setAuthorized(true);
    gate->active = true;
    syncLinks.gate.bind(gate);
    syncLinks.view.bind(view);
    // The ports object is handed out under several interfaces with shared ownership, so calls from
    // different features land in one list in the order they happen.
    syncLinks.folders.bind(std::shared_ptr<SyncFolders>(ports, ports.get()));
    syncLinks.records.bind(std::shared_ptr<SyncRecordStore>(ports, ports.get()));
    syncLinks.dialogs.bind(std::shared_ptr<SyncErrorDialogs>(ports, ports.get()));
    syncLinks.filesService.bind(std::shared_ptr<FilesServiceEvents>(ports, ports.get()));
    ports->folderRoot = home.u16(u"folders");
    // From here on deliver() can reach the page, because the handlers now sit in the same manager
    // that fh.dispatch() uses.
    page.registerMessages(fh.manager.handlers());
    // The same session object is bound for both roles; binding just one would leave the other set
    // of flags without effect.
    page.bindPanelState(session);
    page.bindSession(session);
    // Comes last because it also clears the host and the ports, which removes the set-up traffic
    // from what the tests count.
    haveClouds();
  }
  ~PreferencePageTest() override { unsetenv("FILESPANEL_PROGRAM_FILES"); }

  std::filesystem::path programs() const { return home.path() / "programs"; }
  // The public cloud and "p1", which is active and syncing into a folder below /data/u.
  void haveClouds() {
    // Starts from nothing, since table-driven tests call this again for each row after changing
    // the clouds.
    clouds.clearCloudsAndActiveCloud();
    // The cloud list is JSON text inside the XML payload, so both layers have to be well formed
    // for the parse to succeed.
    ASSERT_TRUE(clouds.parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"One\"}]</payload></plq-response>"));
    clouds.updateClouds(true, true);
    clouds.setActiveCloud(u"p1", u"One");
    // The folder is stored with its last part, Tessary Files, while the page displays just
    // /data/u.
    preferences.setCloudPreference(u"p1", {u"on", u"/data/u/Tessary Files"});
    // Whatever the steps above sent or stored is dropped, so callers start with empty recordings.
    fh.host.clear();
    ports->clear();
  }
  std::u16string deliver(const std::u16string& name, const std::u16string& data) {
    return fh.dispatch(name, data).text;
  }
  // The one message of that name the UI got, or an empty record (and a failure) when not one.
  testing::RecordedMessage toUi(const std::u16string& name) {
    // Besides finding the message, this checks that it was addressed to the UI applet and
    // unflagged, so tests need not repeat that. It does not consume the message and can be called
    // again for the same one.
    auto sent = fh.host.sentNamed(name);
    EXPECT_EQ(sent.size(), 1u);
    // The function returns a value and cannot use ASSERT, so this guard keeps sent[0] from being
    // read when the count is wrong.
    if (sent.size() != 1) return {};
    EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
    EXPECT_EQ(sent[0].targetVersion, u"1.0");
    EXPECT_EQ(sent[0].flag1, 0);
    return sent[0];
  }
  // Asks for the current values and returns them by name. It clears the host first, so messages a
  // test still wants to inspect must be read before the call.
  std::map<std::u16string, std::u16string> shownValues() {
    fh.host.clear();
    EXPECT_EQ(deliver(u"ShowingPreferences", u""), u"Success");
    std::map<std::u16string, std::u16string> values;
    for (const auto& [name, text] : parsePayload(toUi(u"ShowingPreferences").data).rows) {
      values[name] = text;
    }
    return values;
  }
  // The texts are pasted into the XML without escaping, so arguments must not contain markup
  // characters. The default cloud p1 is the active one.
  std::u16string prefMessage(const std::u16string& action, const std::u16string& value,
                             const std::u16string& cloudId = u"p1") {
    return deliver(u"HandlePrefMessagesFromUI",
                   u"<data><userAction>" + action + u"</userAction><value>" + value +
                       u"</value><cloudID>" + cloudId + u"</cloudID></data>");
  }

  testing::TempHome home;
  // Declared before the members built on its manager or links, so it is constructed before them
  // and destroyed after them. For the same reason page stands below all its collaborators.
  FeatureHost fh;
  testing::StoredValues stored;
  SilentCloudPorts cloudPorts;
  SyncLinks syncLinks;
  PanelLocalization localization;
  CloudModel clouds;
  PanelPreferences preferences;
  FileSyncDataManager store;  // never opened: the page's stored records come through its ports
  PreferenceStorage storage;
  SyncJobRecords jobs;
  JobLifecycle lifecycle;
  PreferencePage page;
  std::shared_ptr<FakePageSession> session = std::make_shared<FakePageSession>();
  std::shared_ptr<FakePanelState> gate = std::make_shared<FakePanelState>();
  std::shared_ptr<RecordingViewPort> view = std::make_shared<RecordingViewPort>();
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

TEST_F(PreferencePageTest, CreatePrefsViewBuildsThePageInItsOrder) {
  // Stores paused instead of on, to show further down that the page presents a paused cloud as
  // switched on.
  preferences.setCloudPreference(u"p1", {u"paused", u"/data/u/Tessary Files"});
  stored.set(u"files.general.showTrayNotifications", u"0");
  // Without the installed engine and outside private-cloud mode the page has neither its
  // version nor the switch flag.
  EXPECT_EQ(deliver(u"CreatePrefsView", u""), u"Success");
  Outline rows = parsePayload(toUi(u"CreatePrefView").data).rows;
  ASSERT_FALSE(rows.empty());
  // The first and last rows are enough here: a version would come before the title, and the
  // waiting flag would come after the notification row.
  EXPECT_EQ(rows.front().first, u"chooseCloudTitle");
  EXPECT_EQ(rows.back().first, u"notificationPref1");

  testing::installSyncEngine(programs(), "5.1.0.42");
  session->privateClouds = true;
  // Changed from 0 to 1 between the two builds, and the second page shows the box checked, so the
  // stored value is read again when the page is built.
  stored.set(u"files.general.showTrayNotifications", u"1");
  // toUi() expects exactly one message of the name, so the first page has to go before the second
  // is built.
  fh.host.clear();
  EXPECT_EQ(deliver(u"CreatePrefsView", u""), u"Success");
  const auto page = parsePayload(toUi(u"CreatePrefView").data);
  EXPECT_EQ(page.rootName, u"data");
  // Compares the rows as an ordered list, so a moved row fails like a wrong one. The speed max is
  // displayed with the text of option 1, because transferSpeedValue1 is max.
  EXPECT_EQ(page.rows, (Outline{{u"syncVersionText", u"Sync Version"},
                                {u"syncVersionValue", u"Tessary Sync 5.1.0.42"},
                                {u"chooseCloudTitle", key(u"PreferencesChooseCloudTitle")},
                                {u"chooseCloudDesc", key(u"PreferencesChooseCloudDesc")},
                                {u"textSyncOnOffSetting", key(u"PreferencesSyncing")},
                                {u"textOnSetting", key(u"PreferencesRadioButtonOn")},
                                {u"textOffSetting", key(u"PreferencesRadioButtonOff")},
                                {u"fileSyncOffDescText", key(u"PreferencesFileSyncOffDesc")},
                                {u"userPreferenceIsFileSyncOn", u"true"},
                                {u"syncLocation", u"/data/u"},
                                {u"syncOnOffControlState", u"undisabled"},
                                {u"textSyncLocation", key(u"PreferencesFolderLocation")},
                                {u"textSyncLocationButton", key(u"PreferencesChangeButtonWin")},
                                {u"textTransferSpeed", key(u"PreferencesTransferSpeed")},
                                {u"textDownload", key(u"PreferencesDownload")},
                                {u"textUpload", key(u"PreferencesUpload")},
                                {u"transferSpeedOption1", key(u"PreferencesOption1")},
                                {u"transferSpeedOption2", key(u"PreferencesOption2")},
                                {u"transferSpeedOption3", key(u"PreferencesOption3")},
                                {u"transferSpeedOption4", key(u"PreferencesOption4")},
                                {u"transferSpeedValue1", u"max"},
                                {u"transferSpeedValue2", u"fast"},
                                {u"transferSpeedValue3", u"medium"},
                                {u"transferSpeedValue4", u"slow"},
                                {u"downloadSpeed", u"max"},
                                {u"uploadSpeed", u"max"},
                                {u"downloadSpeedText", key(u"PreferencesOption1")},
                                {u"uploadSpeedText", key(u"PreferencesOption1")},
                                {u"textShowHideNotifications", key(u"PreferencesNotifyTitle")},
                                {u"notificationPref1Name", key(u"PreferencesNotifyArea")},
                                {u"notificationPref1", u"checked"},
                                {u"isWaitingForUpdateActiveCloudCompleted", u"false"}}));
}

TEST_F(PreferencePageTest, ThePageValuesFollowThePanelAndTheActiveCloud) {
  // Building the page loads its texts; showing it later does not load them again.
  deliver(u"CreatePrefsView", u"");
  // Each row combines a stored preference with the panel's flags. The flags decide whether the
  // switch is usable, and only then does the preference decide what it shows.
  struct Case {
    const char* name;
    std::u16string preference;
    bool frozen, masked, privateClouds, filesPanel, granted, noClouds;
    bool enabled;  // the switch can be used: its texts and the folder are shown
    std::u16string on;
  } cases[] = {
      // name                     pref       frozen masked private public granted none  enabled
      {"paused shows on", u"paused", false, false, false, true, true, false, true, u"true"},
      {"off shows off", u"off", false, false, false, true, true, false, true, u"false"},
      {"never set shows on", u"", false, false, false, true, true, false, true, u"true"},
      {"frozen", u"on", true, false, false, true, true, false, false, u"false"},
      {"masked", u"on", false, true, false, true, true, false, false, u"false"},
      {"before the first grant", u"on", false, false, false, true, false, false, false, u"false"},
      {"public cloud not offered", u"on", false, false, false, false, true, false, false, u"false"},
      {"private clouds, one known", u"on", false, false, true, false, true, false, true, u"true"},
      {"private clouds, none known", u"on", false, false, true, false, true, true, false, u"false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the clouds before each row, because the row without clouds wipes them.
    haveClouds();
    // Has to follow haveClouds(), which would bring the clouds back.
    if (c.noClouds) clouds.clearCloudsAndActiveCloud();
    preferences.setCloudPreference(u"p1", {c.preference, u"/data/u/Tessary Files"});
    // All five flags are assigned for each row, so nothing carries over from the row before.
    session->frozen = c.frozen;
    session->masked = c.masked;
    session->privateClouds = c.privateClouds;
    session->filesPanel = c.filesPanel;
    session->granted = c.granted;
    std::map<std::u16string, std::u16string> values = shownValues();
    // Two rows differ in the private-cloud flag alone: with the public cloud not offered, the
    // switch is disabled outside private-cloud mode, but usable inside it as long as a cloud is
    // known.
    EXPECT_EQ(values[u"syncOnOffControlState"], c.enabled ? u"undisabled" : u"disabled");
    EXPECT_EQ(values[u"fileSyncOffDescText"], c.enabled ? key(u"PreferencesFileSyncOffDesc") : u"");
    // A usable switch shows on for paused and for a preference that was not set, and off just for
    // the stored text off. A disabled switch shows off even when the preference is on.
    EXPECT_EQ(values[u"userPreferenceIsFileSyncOn"], c.on);
    EXPECT_EQ(values[u"syncLocation"], c.enabled ? u"/data/u" : u"");
  }
  // A page whose session is not bound yet keeps its switch disabled.
  PreferencePage unbound(PreferencePage::Collaborators{fh.manager, fh.links, localization, clouds,
                                                       preferences, storage, syncLinks, lifecycle});
  // Everything else the page needs is in working order here, so the disabled state comes from the
  // absent session alone.
  EXPECT_TRUE(unbound.isPrefsSyncControlDisabled());
}

TEST_F(PreferencePageTest, ShowingPreferencesSendsTheValuesUnlessTheCloudIsInError) {
  deliver(u"CreatePrefsView", u"");
  fh.host.clear();
  // Private-cloud mode is what adds the isWaitingForUpdateActiveCloudCompleted row to the values.
  session->privateClouds = true;
  // Neither 256 nor 128 is one of the four named speeds, so the text rows fall back to the raw
  // values.
  preferences.setSpeeds(u"256", u"128");
  preferences.showTrayNotifications = true;
  EXPECT_EQ(deliver(u"ShowingPreferences", u""), u"Success");
  // The notification row is called notificationPref1Value here, whereas the built page calls it
  // notificationPref1. The UI has to read a different name depending on the message.
  EXPECT_EQ(parsePayload(toUi(u"ShowingPreferences").data).rows,
            (Outline{{u"syncOnOffControlState", u"undisabled"},
                     {u"fileSyncOffDescText", key(u"PreferencesFileSyncOffDesc")},
                     {u"userPreferenceIsFileSyncOn", u"true"},
                     {u"syncLocation", u"/data/u"},
                     {u"downloadSpeed", u"256"},
                     {u"uploadSpeed", u"128"},
                     {u"downloadSpeedText", u"256"},
                     {u"uploadSpeedText", u"128"},
                     {u"notificationPref1Value", u"checked"},
                     {u"isWaitingForUpdateActiveCloudCompleted", u"false"}}));
  // The texts of the page are not asked for again.
  EXPECT_TRUE(fh.host.sentNamed(u"LocalizeData").empty());

  // The two states look alike but behave differently: a failed cloud job suppresses the values,
  // while a job in error still lets them through.
  for (const int32_t jobState : {kCloudJobFailed, kCloudJobInError}) {
    clouds.setCloudJobState(u"p1", jobState);
    fh.host.clear();
    // The answer is Success even when no values follow, so the sender cannot learn from it that
    // they were held back.
    EXPECT_EQ(deliver(u"ShowingPreferences", u""), u"Success");
    EXPECT_EQ(fh.host.sentNamed(u"ShowingPreferences").size(),
              jobState == kCloudJobFailed ? 0u : 1u);
  }
  // Cloud data in error: the first payload was an error and no UI could show it.
  clouds.clearCloudsAndActiveCloud();
  clouds.parseCloudFeatureData(u"<plq-response><error/></plq-response>");
  // Fatal, because the expectation below means something only if the error payload really left the
  // model in this state.
  ASSERT_EQ(clouds.cloudDataState(), 0);
  fh.host.clear();
  EXPECT_EQ(deliver(u"ShowingPreferences", u""), u"Success");
  EXPECT_TRUE(fh.host.sentNamed(u"ShowingPreferences").empty());
}

TEST_F(PreferencePageTest, PageMessagesThatCannotBeCarriedOutChangeNothing) {
  // The first five rows fail on the message itself. The others are well formed and fail because p9
  // is not a known cloud, whichever action they ask for.
  const struct {
    const char* name;
    std::u16string data;
  } cases[] = {
      {"not XML", u"<data><userAction>SyncOn"},
      {"no action", u"<data><value>false</value><cloudID>p1</cloudID></data>"},
      {"empty action", u"<data><userAction/><value>false</value><cloudID>p1</cloudID></data>"},
      {"no value", u"<data><userAction>SyncOn</userAction><cloudID>p1</cloudID></data>"},
      {"empty cloud",
       u"<data><userAction>SyncOn</userAction><value>false</value><cloudID/></data>"},
      {"unknown cloud turning sync off",
       u"<data><userAction>SyncOn</userAction><value>false</value><cloudID>p9</cloudID></data>"},
      {"unknown cloud turning sync on",
       u"<data><userAction>SyncOn</userAction><value>true</value><cloudID>p9</cloudID></data>"},
      {"unknown cloud, tray switch",
       u"<data><userAction>fileShowOsNotification</userAction><value>false</value>"
       u"<cloudID>p9</cloudID></data>"},
      {"unknown cloud, speed",
       u"<data><userAction>ChangeDownloadSpeed</userAction><value>1</value>"
       u"<cloudID>p9</cloudID></data>"},
      {"unknown cloud, folder picker",
       u"<data><userAction>ChangeFolderLocation</userAction><value>x</value>"
       u"<cloudID>p9</cloudID></data>"},
  };
  // Starts as true so that the tray row, which asks for false, would leave a visible change if it
  // were carried out.
  preferences.showTrayNotifications = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fh.host.clear();
    EXPECT_EQ(deliver(u"HandlePrefMessagesFromUI", c.data), u"Failure");
    EXPECT_TRUE(fh.host.sent().empty());
    // The raw text is logged even when it does not parse, so a rejected message can still be found
    // in the log.
    EXPECT_TRUE(fh.host.hasLogContaining(u"HandlePrefMessagesFromUI...." + c.data));
  }
  // Checked once after the loop; the ports and the view are not cleared in between, so a call made
  // by any of the rows would still be here.
  EXPECT_TRUE(ports->calls().empty());
  EXPECT_TRUE(view->calls().empty());
  EXPECT_EQ(preferences.cloudPreference(u"p1"), (CloudPreference{u"on", u"/data/u/Tessary Files"}));
  // A lookup of an unknown cloud must not create an entry for it as a side effect.
  EXPECT_FALSE(preferences.hasCloudPreference(u"p9"));
  EXPECT_TRUE(preferences.showTrayNotifications.load());
  EXPECT_EQ(preferences.downloadSpeed(), u"max");
  EXPECT_FALSE(session->selfUpdateHeld.load());
  // No job record for p9 either: the request to turn sync on was refused before a job was set up.
  EXPECT_FALSE(jobs.jobState(u"p9"));
}

TEST_F(PreferencePageTest, TheVersionTextOpensTheReleaseNotesEvenWithoutACloud) {
  EXPECT_EQ(deliver(u"HandlePrefMessagesFromUI",
                    u"<data><userAction>SyncVersionStringClicked</userAction></data>"),
            u"Failure");
  // The action is carried out before the value and cloud are checked. Both messages open the
  // notes, although the first, which has neither, is answered with Failure.
  EXPECT_EQ(prefMessage(u"SyncVersionStringClicked", u"x"), u"Success");
  const auto opened = fh.host.sentNamed(u"LaunchKeyraJumpURL");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].targetId, u"K7Container_BL");
  // The link itself is a localized text, and the fixture's localization answers with the key.
  EXPECT_EQ(opened[0].data, key(u"ReleaseNotesLinkStr"));
}

TEST_F(PreferencePageTest, TheSyncSwitchTurnsTheNamedCloudOnAndOff) {
  // Names the public cloud while p1 is the active one, so the request must follow the cloud in the
  // message.
  EXPECT_EQ(prefMessage(u"SyncOn", u"true", kPublic), u"Success");
  const std::vector<std::u16string> stores = ports->callsOf(u"storeSyncStatus");
  ASSERT_FALSE(stores.empty());
  // More than one store call is accepted, as long as all of them set this cloud to on.
  for (const std::u16string& store : stores) EXPECT_EQ(store, std::u16string(kPublic) + u":on");
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.create"), 1u);
  auto events = fh.host.sentNamed(u"hubc.analytics.qtr.sendEvent");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].data.find(u"Preferences"), std::u16string::npos);
  EXPECT_NE(events[0].data.find(u"TurnON"), std::u16string::npos);
  // Not the active cloud: the UI's switch is not moved.
  EXPECT_TRUE(fh.host.sentNamed(u"ChangeSyncPreference").empty());

  // Both recorders are emptied so that the calls for turning off are not mixed with those for
  // turning on.
  ports->clear();
  fh.host.clear();
  EXPECT_EQ(prefMessage(u"SyncOn", u"false"), u"Success");
  // Unlike turning on, turning off is pinned to a single store call.
  EXPECT_EQ(ports->callsOf(u"storeSyncStatus"), std::vector<std::u16string>{u"p1:off"});
  EXPECT_EQ(fh.toEngine(u"sync.in.request.job.destroy"), 1u);
  // Turning off removes the job record as well as asking the engine to destroy the job, so no
  // trace of p1's job remains.
  EXPECT_FALSE(jobs.jobState(u"p1"));
  // p1 is the active cloud, so this time the UI is told to move its switch.
  EXPECT_EQ(valueOf(toUi(u"ChangeSyncPreference").data, u"/data/syncPreference"), u"off");
}

TEST_F(PreferencePageTest, TheTraySwitchTheSpeedsAndTheFolderPicker) {
  for (const auto& [value, storedText] : {std::pair{u"false", u"0"}, std::pair{u"true", u"1"}}) {
    EXPECT_EQ(prefMessage(u"fileShowOsNotification", value), u"Success");
    // storedText is a plain character pointer; wrapping one side in u16string makes this a
    // comparison of texts and not of addresses.
    EXPECT_EQ(preferences.showTrayNotifications.load(), storedText == std::u16string(u"1"));
    auto sets = fh.host.sentNamed(u"SetValue");
    ASSERT_FALSE(sets.empty());
    // The host is not cleared between the two rounds, so the latest SetValue is the last one in
    // the list.
    EXPECT_EQ(parsePayload(sets.back().data).rows,
              (Outline{{u"appID", u"com.quorvin.hub.notifications"},
                       {u"key", u"files.general.showTrayNotifications"},
                       {u"value", storedText},
                       {u"encrypted", u"false"},
                       {u"persist", u"true"}}));
  }

  fh.host.clear();
  EXPECT_EQ(prefMessage(u"ChangeDownloadSpeed", u"2048"), u"Success");
  EXPECT_EQ(prefMessage(u"ChangeUploadSpeed", u"64"), u"Success");
  const auto updates = fh.host.sentNamed(u"sync.in.request.preferences.update");
  ASSERT_EQ(updates.size(), 2u);
  // An update carries both rates, not just the changed one. The first has download 2048 and upload
  // still max; the second keeps 2048 and adds upload 64.
  EXPECT_EQ(valueOf(updates[0].data, u"//downloaddatarate"), u"2048");
  EXPECT_EQ(valueOf(updates[0].data, u"//uploaddatarate"), u"max");
  EXPECT_EQ(valueOf(updates[1].data, u"//downloaddatarate"), u"2048");
  EXPECT_EQ(valueOf(updates[1].data, u"//uploaddatarate"), u"64");

  // A speed chosen by the name the page shows is stored, and handed on, as its value, and the
  // page shows it by that name again.
  deliver(u"CreatePrefsView", u"");
  fh.host.clear();
  // Option 3 is the displayed name of medium, so the name is turned back into that value before it
  // is stored. The upload speed on the next line is already given as a value and is kept as it is.
  EXPECT_EQ(prefMessage(u"ChangeDownloadSpeed", key(u"PreferencesOption3")), u"Success");
  EXPECT_EQ(prefMessage(u"ChangeUploadSpeed", u"slow"), u"Success");
  EXPECT_EQ(preferences.downloadSpeed(), u"medium");
  // Two updates were sent since the last clear, and the upload change is in the later one.
  EXPECT_EQ(valueOf(fh.host.sentNamed(u"sync.in.request.preferences.update").back().data,
                    u"//uploaddatarate"),
            u"slow");
  fh.host.clear();
  deliver(u"ShowingPreferences", u"");
  // The stored medium is turned into its displayed name again, which completes the round trip. The
  // raw numbers used earlier have no such name.
  EXPECT_EQ(valueOf(toUi(u"ShowingPreferences").data, u"//downloadSpeedText"),
            key(u"PreferencesOption3"));
  EXPECT_EQ(valueOf(toUi(u"ShowingPreferences").data, u"//uploadSpeedText"),
            key(u"PreferencesOption4"));

  fh.host.clear();
  EXPECT_EQ(prefMessage(u"ChangeFolderLocation", u"x"), u"Success");
  // Held as soon as the picker is requested, before a folder has been chosen.
  EXPECT_TRUE(session->selfUpdateHeld.load());
  const auto pickers = fh.host.sentNamed(u"ShowFileOpenDialogWithData");
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(pickers[0].targetId, u"K7Container_UINative");
  EXPECT_EQ(parsePayload(pickers[0].data).rows, (Outline{{u"cloudID", u"p1"}}));

  fh.host.clear();
  // An unknown action on a known cloud is accepted and does nothing. This differs from an empty
  // action, which is answered with Failure.
  EXPECT_EQ(prefMessage(u"SomethingElse", u"x"), u"Success");
  EXPECT_TRUE(fh.host.sent().empty());
}

TEST_F(PreferencePageTest, TurnFileSyncOnActsOnTheNamedOrActiveCloudOnly) {
  // The rows separate two decisions: which cloud is switched on, and whether an analytics event is
  // sent.
  const struct {
    const char* name;
    std::u16string data;
    std::u16string turnedOn;  // the cloud stored "on"; empty for none
    bool announced;           // a source was named, so the switch is announced
  } cases[] = {
      {"named cloud",
       u"<filePrefs><source>Home</source><cloudId>" + std::u16string(kPublic) +
           u"</cloudId></filePrefs>",
       kPublic, true},
      {"no cloud means the active one", u"<filePrefs><source>Home</source></filePrefs>", u"p1",
       true},
      {"not XML reads as empty texts", u"<filePrefs", u"p1", false},
      {"unknown cloud", u"<filePrefs><source>Home</source><cloudId>p9</cloudId></filePrefs>", u"",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, because the row with the unknown cloud expects no store call and no
    // event at all.
    ports->clear();
    fh.host.clear();
    // The answer is the same for an unknown cloud, so a caller cannot tell from it whether sync
    // was turned on.
    EXPECT_EQ(deliver(u"TurnFileSyncOn", c.data), u"Succcess");
    const std::vector<std::u16string> stores = ports->callsOf(u"storeSyncStatus");
    if (c.turnedOn.empty()) {
      EXPECT_TRUE(stores.empty());
    } else {
      ASSERT_FALSE(stores.empty());
      // Checks the first store call without limiting how many follow.
      EXPECT_EQ(stores.front(), c.turnedOn + u":on");
    }
    const auto events = fh.host.sentNamed(u"hubc.analytics.qtr.sendEvent");
    // Two things are needed for an event: a known cloud and a source. The unparsable row reads as
    // an empty source and an empty cloud, so p1 is switched on silently; the p9 row has a source
    // but no known cloud.
    EXPECT_EQ(events.size(), c.announced ? 1u : 0u);
    if (!events.empty()) {
      // The source named by the caller is passed on in the event, unlike a switch made on the
      // page, which reports Preferences.
      EXPECT_NE(events[0].data.find(u"Home"), std::u16string::npos);
    }
  }
  EXPECT_FALSE(preferences.hasCloudPreference(u"p9"));
}

TEST_F(PreferencePageTest, GetFileSyncPrefAnswersTheStoredStatusOfAKnownCloud) {
  // p9 has a stored status on purpose, so its empty answer below shows that unknown clouds are
  // filtered out. p1 is paused here but on in the preferences, which shows that the answer comes
  // from the records.
  ports->storedStatus = {{u"p1", u"paused"}, {kPublic, u"on"}, {u"p9", u"on"}};
  const struct {
    const char* name;
    std::u16string data;
    std::u16string status;
  } cases[] = {
      {"named cloud", u"<data><cloudId>" + std::u16string(kPublic) + u"</cloudId></data>", u"on"},
      {"no cloud means the active one", u"<data/>", u"paused"},
      {"not XML means the active one", u"<data", u"paused"},
      {"a cloud the user does not have", u"<data><cloudId>p9</cloudId></data>", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = parsePayload(deliver(u"GetFileSyncPref", c.data));
    EXPECT_EQ(answer.rootName, u"filePrefs");
    // The fileSync row is present even when there is no status to report, so callers have to test
    // its text and not its presence.
    EXPECT_EQ(answer.rows, (Outline{{u"fileSync", c.status}}));
  }
  ports->storedStatus.clear();
  // A known cloud without a stored record gives the same empty text as an unknown cloud, so the
  // two cannot be told apart from the answer.
  EXPECT_EQ(parsePayload(deliver(u"GetFileSyncPref", u"<data/>")).rows,
            (Outline{{u"fileSync", u""}}));
}

}  // namespace
}  // namespace filespanel
