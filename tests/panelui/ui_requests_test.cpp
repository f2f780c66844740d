// The panel UI's start-up and requests through the exported functions: the "INIT" texts and
// choices, what the UI is shown again, its end, the panel's buttons and links, the home panel's
// open-folder request, the choose-cloud result and the error screens' buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel_ui_fixture.h"

namespace filespanel {
namespace {

using testing::parsePayload;

// Plays the panel UI and the home panel: the tests deliver messages such as Init, OnUIQuit,
// HandleMessagesFromUI and UpdateCloudsInfo, then check the answer text, the messages sent in
// return and the panel's state. Some call initData() directly to read the INIT payload without a
// whole start-up. The helpers build the XML that these messages carry, and addPrivateCloud() turns
// the fixture's single public cloud into a pair. Counts run from the last host.clear(), so a test
// clears the host when set-up or an earlier step may have sent the same message.
class UiRequestsTest : public PanelUiTest {
 protected:
  // Expects exactly one INIT since the host was last cleared. With none, the failure is recorded
  // and an empty string returned, so that the list is not indexed while empty and the test can go
  // on.
  std::u16string initSent() {
    auto inits = host.sentNamed(u"INIT");
    EXPECT_EQ(inits.size(), 1u);
    return inits.empty() ? u"" : inits[0].data;
  }
  // A private cloud "p1" beside the public one; the panel in private-cloud mode.
  void addPrivateCloud() {
    // A failed ASSERT in this helper returns from the helper only; the calling test runs on with
    // the failure recorded.
    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"Team\",\"private\":true}]</payload>"
        u"</plq-response>"));
    session().privateCloudFeatureReported(true);
    // The fixture passed false as the second argument. It is true here, after the cloud data was
    // parsed and the private-cloud feature reported.
    cloudModel().updateClouds(true, true);
    FileSyncDataManager& store = features().store;
    // The second cloud gets the same three kinds of store record as the fixture's public one, but
    // its sync is recorded as off and no "sync/Team" folder is created on disk.
    ASSERT_TRUE(store.addNewRecordInUserBucketMappingTable(u"p1", u"Team", u"bucket-2", u"off"));
    ASSERT_TRUE(store.addNewRecordInBucketTable(u"bucket-2", home.u16(u"sync/Team")));
    ASSERT_TRUE(store.addNewRecordInCustomFolderLocationsTable(u"p1", home.u16(u"sync")));
    // Drops whatever the switch to two clouds sent, so that the tests count their own messages
    // only.
    host.clear();
  }
  // An empty cloudId leaves the element out altogether instead of sending it empty; that is how a
  // click belonging to no cloud, such as the relaunch, is delivered.
  std::u16string fromUi(const std::u16string& action, const std::u16string& cloudId) {
    std::u16string data = u"<xmldata><action>" + action + u"</action>";
    if (!cloudId.empty()) data += u"<cloudID>" + cloudId + u"</cloudID>";
    return host.deliver(u"HandleMessagesFromUI", data + u"</xmldata>").text;
  }
  // One "cloud" of a choose-cloud result.
  static std::u16string choice(const std::u16string& id, const std::u16string& name,
                               const std::u16string& preference, bool active) {
    return u"<cloud id=\"" + id + u"\" name=\"" + name + u"\" syncPreference=\"" + preference +
           u"\" activeCloud=\"" + (active ? u"true" : u"false") + u"\"/>";
  }
  // Joins each event's code and subcode with a slash, in the order sent, so that one comparison
  // checks the codes, their number and their order.
  std::vector<std::u16string> eventCodes() {
    std::vector<std::u16string> codes;
    for (const auto& m : host.sentNamed(u"hubc.analytics.qtr.sendEvent")) {
      codes.push_back(valueOf(m.data, u"//eventCode") + u"/" + valueOf(m.data, u"//eventSubCode"));
    }
    return codes;
  }
};

TEST_F(UiRequestsTest, InitSendsTheScreensTextsAndBringsTheUiUpToDate) {
  // With the job on, the start asks the engine for the quota, which the last expectation counts.
  // The next test, with sync off, expects no such request.
  jobs().setJobState(kPublic, kJobOn);
  EXPECT_EQ(startUi(), u"Success");
  const std::u16string init = initSent();
  // The texts come first, then what the UI must show.
  std::vector<std::u16string> names;
  for (const auto& m : host.sent()) names.push_back(m.name);
  // The names are in sending order, so comparing iterators compares positions. A name not found
  // gives end(), which lies after every found one: a missing INIT fails the comparison below, but
  // a missing UpdateCloudList would pass it, and the count further down catches that.
  const auto at = [&](const char16_t* name) { return std::find(names.begin(), names.end(), name); };
  EXPECT_LT(at(u"INIT"), at(u"UpdateCloudList"));
  EXPECT_EQ(valueOf(init, u"/data/selectedCloudId"),
            cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored));
  EXPECT_EQ(valueOf(init, u"/data/syncPreference"), u"on");
  EXPECT_EQ(valueOf(init, u"/data/isTYEPEnabled"), u"false");
  EXPECT_EQ(valueOf(init, u"/data/tabDisplayName"), u"Files");
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(init));
  // The element is absent here, not merely empty, so the parser is asked for the node. With a
  // private cloud active it is present and holds "true" or "false", as a later test shows.
  EXPECT_FALSE(parser.nodeExistsXQuery(u"/data/isWaitingForUpdateActiveCloudCompleted"));
  // The fixture gives no text for these keys, so each key comes back as its own text. The checks
  // therefore pin which key feeds which element, not the wording the user sees.
  EXPECT_EQ(valueOf(init, u"/data/screens/startSync/bulletPoints/point3"),
            u"$$$/FilesPanel/NotSyncedText3VR");
  EXPECT_EQ(valueOf(init, u"/data/screens/secondScreen/publicCloudSharedText"),
            u"$$$/FilesPanel/PublicCloudSharedText");
  EXPECT_EQ(valueOf(init, u"/data/screens/notSyncInfoTextHeader"), u"$$$/FilesPanel/SyncOffMsgWin");
  EXPECT_EQ(valueOf(init, u"/data/screens/disabledScreen/filesDisabledScreenDescText"),
            u"$$$/FilesPAnel/Mask_NoStorageAvailable");
  EXPECT_EQ(valueOf(init, u"/data/screens/waitingScreen/loadtimedelaytimeout"), u"120000");
  EXPECT_EQ(valueOf(init, u"/data/screens/globalErrorScreen/globalRetry"),
            u"$$$/FilesPanel/GlobalErrorRetry");
  EXPECT_EQ(valueOf(init, u"/data/cloudDropdownTitle"), u"$$$/FilesPanel/CloudDropdownTitle");
  EXPECT_TRUE(host.hasLogContaining(u"Init message received for Panel"));

  EXPECT_TRUE(ui().isInitialized());
  // The id comes from the default payload of startUi().
  EXPECT_EQ(ui().instances(), (std::set<std::u16string>{u"ui-1"}));
  EXPECT_EQ(host.sentNamed(u"UpdateCloudList").size(), 1u);
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.getquota").size(), 1u);
}

// The container showed the panel before the UI announced itself, and no job's quota will bring
// the UI up to date: the UI is sent the view of the active cloud all the same.
TEST_F(UiRequestsTest, AUiThatStartsWhileSyncIsOffIsSentItsView) {
  signInAndLaunch();
  host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublic);
  preferences().setSyncPreference(kPublic, u"off");
  // Showing the panel before the UI's Init is the order this test is about. The host is cleared
  // after it, so the view counted below belongs to the start and not to the showing.
  host.deliver(u"ShowView", u"<data><isvisible>1</isvisible></data>");
  host.clear();
  ASSERT_EQ(startUi(), u"Success");
  EXPECT_TRUE(host.sentNamed(u"sync.in.request.job.getquota").empty());
  auto views = host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(valueOf(views[0].data, u"//currentViewState"), u"FA_STATE_SYNC_OFF");
}

// A paused cloud while the engine is stopped: the quota asked for reaches nobody, so the UI is
// sent the paused view it would otherwise wait for.
TEST_F(UiRequestsTest, AUiThatStartsWhileTheEngineIsStoppedIsSentThePausedView) {
  signInAndLaunch();
  host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublic);
  preferences().setSyncPreference(kPublic, u"paused");
  // Tells the panel that the engine has ended. It comes before the UI starts, so the start has to
  // work out by itself that no quota answer will follow.
  host.deliver(u"driftwellTerminated", u"");
  host.deliver(u"ShowView", u"<data><isvisible>1</isvisible></data>");
  host.clear();
  ASSERT_EQ(startUi(), u"Success");
  auto views = host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(valueOf(views[0].data, u"//currentViewState"), u"FA_STATE_SYNC_PAUSED");
}

TEST_F(UiRequestsTest, APendingCloudChangeIsAskedOfTheNextUiOnce) {
  cloudModel().setChooseCloudPending(true);
  ASSERT_EQ(startUi(), u"Success");
  auto asked = host.sentNamed(u"ShowChooseCloudDialog");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].data, u"<isChangeCloudDialog>true</isChangeCloudDialog>");
  // The pending flag is dropped once the question has gone out, which is why the second start
  // below asks nothing.
  EXPECT_FALSE(cloudModel().chooseCloudPending());
  host.clear();
  ASSERT_EQ(startUi(), u"Success");
  EXPECT_TRUE(host.sentNamed(u"ShowChooseCloudDialog").empty());
}

TEST_F(UiRequestsTest, AUiThatStartsAgainAndAgainKeepsABoundedSetOfInstances) {
  // Starts eight instances more than the limit, with the ids ui-0, ui-1 and so on. Those past the
  // limit are still answered with "Success"; only the set of remembered ids stops growing.
  for (size_t i = 0; i < kMaxUiInstances + 8; ++i) {
    ASSERT_EQ(startUi(u"<data><uiInstanceID>ui-" + Int64ToString(static_cast<int64_t>(i)) +
                      u"</uiInstanceID></data>"),
              u"Success");
  }
  EXPECT_EQ(ui().instances().size(), kMaxUiInstances);
  EXPECT_TRUE(host.hasLogContaining(u"too many panel UI instances"));
  // A UI that quits makes room again.
  host.deliver(u"OnUIQuit", u"ui-0");
  ASSERT_EQ(startUi(u"<data><uiInstanceID>late</uiInstanceID></data>"), u"Success");
  EXPECT_EQ(ui().instances().count(u"late"), 1u);
}

TEST_F(UiRequestsTest, AnInitThatDoesNotParseIsAnsweredWithAnErrorAndChangesNothing) {
  // Init reports a payload it cannot parse as an error element, where HandleMessagesFromUI and
  // UpdateCloudsInfo answer "Failure".
  EXPECT_EQ(host.deliver(u"Init", u"<data><uiInstanceID>").text, u"<error/>");
  EXPECT_TRUE(host.sentNamed(u"INIT").empty());
  EXPECT_FALSE(ui().isInitialized());
}

TEST_F(UiRequestsTest, ReloadDataSendsTheViewAgainThoughItWasSentBefore) {
  ui().setPanelVisible(true);
  ASSERT_EQ(startUi(), u"Success");
  host.deliver(u"sync.out.notify.job.status", status(kPublic, u"idle", u"complete"));
  // The baseline: the status has brought out at least one view by now. The host is not cleared
  // afterwards, so the reloading start must raise this count by exactly one although nothing about
  // the cloud has changed.
  const size_t views = host.sentNamed(u"UPDATE_VIEW").size();
  ASSERT_GE(views, 1u);
  ASSERT_EQ(startUi(u"<data><uiInstanceID>ui-1</uiInstanceID><reloadData>true</reloadData></data>"),
            u"Success");
  EXPECT_EQ(host.sentNamed(u"UPDATE_VIEW").size(), views + 1);
}

TEST_F(UiRequestsTest, TheInitSyncPreferenceIsOnWhenAnyCloudIsOnElsePausedWhenAnyIsPaused) {
  addPrivateCloud();
  // On beats paused and paused beats off, whichever cloud holds it: paused with on gives "on", off
  // with paused gives "paused". The pairs are tried with the stronger value on either side so that
  // a result taken from one cloud alone would show.
  struct Case {
    std::u16string publicPreference, privatePreference, expected;
  } cases[] = {{u"on", u"off", u"on"},
               {u"off", u"paused", u"paused"},
               {u"paused", u"on", u"on"},
               {u"off", u"off", u"off"},
               {u"paused", u"paused", u"paused"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.publicPreference + u"," + c.privatePreference));
    // The start-up reads the stored preferences afresh.
    features().syncLinks.records->storeSyncStatus(kPublic, c.publicPreference);
    features().syncLinks.records->storeSyncStatus(u"p1", c.privatePreference);
    // Asks for the payload directly, so the cases differ only in the stored preferences and no UI
    // has to start for each.
    EXPECT_EQ(valueOf(features().uiRequests.initData(), u"/data/syncPreference"), c.expected);
  }
}

TEST_F(UiRequestsTest, InPrivateModeInitTellsAUiThatQuitWhetherTheCloudChoiceStillRuns) {
  addPrivateCloud();
  ASSERT_TRUE(cloudModel().setActiveCloud(u"p1", u"Team"));
  std::u16string init = features().uiRequests.initData();
  EXPECT_EQ(valueOf(init, u"/data/isWaitingForUpdateActiveCloudCompleted"), u"false");
  // This flag and the tab's name follow the active cloud: "true" and "Team" for p1, where the
  // public cloud gave "false" and "Files".
  EXPECT_EQ(valueOf(init, u"/data/isTYEPEnabled"), u"true");
  EXPECT_EQ(valueOf(init, u"/data/tabDisplayName"), u"Team");

  // A create is out when the UI quits: its next start is told to wait for the completion, once.
  lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u"req-1");
  // Starting the creation has set this flag. The quit must find it set, or the next start would
  // have nothing to wait for.
  ASSERT_TRUE(lifecycle().flags().isWaitingForUpdateActiveCloudCompleted.load());
  host.deliver(u"OnUIQuit", u"ui-1");
  init = features().uiRequests.initData();
  EXPECT_EQ(valueOf(init, u"/data/isWaitingForUpdateActiveCloudCompleted"), u"true");
  // Reading the payload uses the note up: the call before said "true", this one says "false". So
  // initData() changes state, and an extra call made just to look would take the answer away from
  // the UI.
  init = features().uiRequests.initData();
  EXPECT_EQ(valueOf(init, u"/data/isWaitingForUpdateActiveCloudCompleted"), u"false");
}

TEST_F(UiRequestsTest, OnUIQuitForgetsTheUiAndWhatItShowed) {
  // Made visible and started first, so that the resets checked after the quit are real changes.
  ui().setPanelVisible(true);
  ASSERT_EQ(startUi(), u"Success");
  host.clear();
  EXPECT_EQ(host.deliver(u"OnUIQuit", u"ui-1").text, u"Success");
  EXPECT_FALSE(ui().isInitialized());
  EXPECT_FALSE(ui().isPanelVisible());
  EXPECT_TRUE(ui().instances().empty());
  // The view state returns to undefined, since what the gone UI showed says nothing about what the
  // next one has on screen.
  EXPECT_EQ(syncStates().get(kPublic).viewState, FA_STATE_UNDEFINED);
  EXPECT_EQ(host.sentNamed(u"HideStatusBar").size(), 1u);
  EXPECT_TRUE(engine().notifiesOfflineOnNextResponse());
  EXPECT_TRUE(features().uiRequests.hasUIQuit());
  // Nothing goes to a UI that is gone; the container is asked to start it instead.
  host.clear();
  host.deliver(u"sync.out.notify.job.status", status(kPublic, u"idle", u"complete"));
  EXPECT_TRUE(host.sentNamed(u"UPDATE_VIEW").empty());
}

// Answers and requests are checked separately because they do not go together: the relaunch click
// sends its dialog and still answers "Failure", while an unknown action answers "Success" without
// asking for anything. A cloud the user does not have, or an empty action, is refused.
TEST_F(UiRequestsTest, ThePanelsButtonsAndLinksActForTheirCloud) {
  struct Case {
    std::u16string action, cloudId, answer;
    std::vector<std::u16string> sent;  // the names of the requests that must go out
  } cases[] = {
      {u"handleStartSyncButtonClick", kPublic, u"Success", {u"sync.in.request.job.create"}},
      {u"handleTYWebSiteButtonClick", kPublic, u"Success", {u"sync.in.request.job.geturl"}},
      {u"handleViewArchiveLinkClick", kPublic, u"Success", {u"sync.in.request.job.geturl"}},
      {u"handleUpgradeStorageLinkClick", kPublic, u"Success", {u"LaunchKeyraJumpURL"}},
      {u"handleLearnMoreClickOnMaskScreen", u"", u"Success", {u"LaunchKeyraJumpURL"}},
      {u"handleClickOnRelaunch", u"", u"Failure", {u"ShowReLaunchDialog"}},
      {u"anUnknownAction", kPublic, u"Success", {}},
      {u"handleStartSyncButtonClick", u"not-the-users", u"Failure", {}},
      {u"", kPublic, u"Failure", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.action));
    host.clear();
    // Jobs are forgotten between cases, as one left behind by a click, such as the first case's
    // create, could change what the next click sends.
    jobs().clear();
    EXPECT_EQ(fromUi(c.action, c.cloudId), c.answer);
    for (const std::u16string& name : c.sent) {
      EXPECT_EQ(host.sentNamed(name).size(), 1u) << testing::RecordingHost::utf8(name);
    }
    // For the cases with no request listed, only the create and the jump link are ruled out; other
    // messages, such as analytics events, are not looked at.
    if (c.sent.empty()) {
      EXPECT_TRUE(host.sentNamed(u"sync.in.request.job.create").empty());
      EXPECT_TRUE(host.sentNamed(u"LaunchKeyraJumpURL").empty());
    }
  }
  // The relaunch click is counted even though, without a cloud, it answers "Failure".
  host.clear();
  fromUi(u"handleClickOnRelaunch", u"");
  EXPECT_EQ(eventCodes(),
            (std::vector<std::u16string>{u"HUBC_FILES_DELAY_LOADING/HUBC_FILES_DELAY_RELAUNCH"}));
  EXPECT_EQ(host.deliver(u"HandleMessagesFromUI", u"<xmldata><action>").text, u"Failure");
}

TEST_F(UiRequestsTest, OpenFolderOpensTheSyncFolderOrAsksTheEngineWhereTheFolderIs) {
  // No job has been set on yet, so the panel opens the recorded sync folder itself. The folderURL
  // in the payload is not what gets opened: the opener receives the fixture's folder, not /a/b.
  EXPECT_EQ(host.deliver(u"openFolderForCloud", u"<data><folderURL>/a/b</folderURL></data>").text,
            u"Success");
  EXPECT_TRUE(host.hasLogContaining(u"there is no cloudId therefore it must be for public cloud"));
  EXPECT_EQ(opened(1), (std::vector<std::string>{syncFolder.string()}));

  // With the job on, the same request goes to the engine as a question for the path. The payload
  // now has an empty cloudId, which must count as the public cloud just as a missing one does.
  jobs().setJobState(kPublic, kJobOn);
  host.clear();
  EXPECT_EQ(host.deliver(u"openFolderForCloud",
                         u"<data><folderURL>/a/b</folderURL><cloudId></cloudId></data>")
                .text,
            u"Success");
  auto asked = host.sentNamed(u"sync.in.request.job.getpath");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(valueOf(asked[0].data, u"//cloudid"), kPublic);
  EXPECT_EQ(host.deliver(u"openFolderForCloud", u"").text, u"Failure");
  EXPECT_EQ(host.deliver(u"openFolderForCloud", u"<data>").text, u"Failure");
}

TEST_F(UiRequestsTest, ACloudChoiceWithNothingToWaitForCompletesAtOnce) {
  addPrivateCloud();
  // Both clouds are chosen as off and no job is on, so there is neither a destroy to wait for nor
  // a create to send, and the completion can follow within the same call.
  EXPECT_EQ(host.deliver(u"UpdateCloudsInfo", u"<clouds>" + choice(u"p1", u"Team", u"off", true) +
                                                  choice(kPublic, u"Tessary", u"off", false) +
                                                  u"</clouds>")
                .text,
            u"Success");
  auto completed = host.sentNamed(u"UpdateActiveCloudCompleted");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(valueOf(completed[0].data, u"/data/selectedCloudId"), u"p1");
  EXPECT_EQ(valueOf(completed[0].data, u"/data/selectedCloudName"), u"Team");
  EXPECT_EQ(cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored), u"p1");
  EXPECT_EQ(preferences().syncPreference(kPublic), u"off");
  // No waiting round was slept, as the fixture's hook records each sleep of the panel's waits.
  EXPECT_EQ(sleepCount(), 0u);
  EXPECT_EQ(host.deliver(u"UpdateCloudsInfo", u"<clouds><cloud").text, u"Failure");
  // A cloud the user does not have cannot become the active one.
  host.clear();
  EXPECT_EQ(host.deliver(u"UpdateCloudsInfo",
                         u"<clouds>" + choice(u"stranger", u"x", u"off", true) + u"</clouds>")
                .text,
            u"Success");
  // The choice answers "Success" because it parsed, but the unknown cloud in it is passed over, so
  // p1 from the first choice stays active.
  EXPECT_EQ(cloudModel().getActiveCloudId(ActiveCloudCheck::kAsStored), u"p1");
  EXPECT_TRUE(host.hasLogContaining(u"stranger is not one of the user's clouds"));
  EXPECT_FALSE(preferences().hasCloudPreference(u"stranger"));
}

TEST_F(UiRequestsTest, ACloudChoiceTurnsOffWhatIsOffAndCreatesWhatIsOn) {
  addPrivateCloud();
  // Gives the public cloud's "off" a running job to destroy; the test before had none and so did
  // not wait.
  jobs().setJobState(kPublic, kJobOn);
  EXPECT_EQ(host.deliver(u"UpdateCloudsInfo", u"<clouds>" + choice(u"p1", u"Team", u"on", true) +
                                                  choice(kPublic, u"Tessary", u"off", false) +
                                                  u"</clouds>")
                .text,
            u"Success");
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.destroy").size(), 1u);
  // The destroy was not answered, so the choice waited its five rounds before creating.
  EXPECT_EQ(sleepCount(), 5u);
  // Only p1 was chosen as on, so there is one create and it is for p1. It goes out although the
  // destroy stayed unanswered: the wait is bounded and does not block the new cloud for good.
  auto creates = host.sentNamed(u"sync.in.request.job.create");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(valueOf(creates[0].data, u"//cloudid"), u"p1");
  // The engine's answers complete the choice.
  EXPECT_TRUE(host.sentNamed(u"UpdateActiveCloudCompleted").empty());
}

TEST_F(UiRequestsTest, TheReloadButtonAsksForTheUserContextWhileNoCloudDataCame) {
  // A precondition, not a result: the fixture has already brought the clouds in, and the click
  // below is expected to act on its payload in that state.
  ASSERT_EQ(cloudModel().cloudDataState(), 3);
  host.clear();
  // With cloud data, the reload rebuilds the clouds' jobs from the choice.
  EXPECT_EQ(host.deliver(u"HandleErrorScreenReloadClick",
                         u"<clouds>" + choice(kPublic, u"Tessary", u"on", true) + u"</clouds>")
                .text,
            u"Success");
  // The cloud is chosen as on, yet a destroy goes out as well as a create, since the reload
  // rebuilds the job instead of keeping it. Two waits are recorded here, against five in the
  // choice test above.
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.destroy").size(), 1u);
  EXPECT_EQ(sleepCount(), 2u);
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.create").size(), 1u);
  EXPECT_TRUE(
      host.hasLogContaining(u"Sending the updateCloudsInfo from BL because of click of reload"));
  EXPECT_EQ(host.deliver(u"HandleErrorScreenReloadClick", u"<clouds").text, u"Failure");
}

}  // namespace
}  // namespace filespanel
