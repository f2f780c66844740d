// View state and view updates: the overrides, the action table, the error and item error steps,
// the quota texts, the network check and the send decision of UpdateView with its document.
#include "view_fixture.h"

namespace filespanel {
namespace {

using testing::Outline;

// The public cloud's identifier under a short name. Tests that pass an empty cloud id still read
// the result from this record, because showing() without an argument puts the view on it.
constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// Each row changes what the session, the preference and the pending mark say about the private
// cloud p1, then settles the view without an engine status. The two pending rows differ only in
// the state they start from: SYNC_PAUSED becomes RESUMING, while SYNCED becomes UNDEFINED. In the
// masked row the files panel is on and the preference is "on", so the mask alone accounts for
// DISABLED.
TEST_F(ViewTest, OverridesDecideTheViewStateInOrder) {
  struct Case {
    const char* name;
    bool masked, tyep, filesPanel, pending;
    std::u16string preference;
    uint32_t before, after;
  } cases[] = {
      {"masked", true, false, true, false, u"on", FA_STATE_SYNCED, FA_STATE_DISABLED},
      {"private mode without clouds", false, true, false, false, u"on", FA_STATE_SYNCED,
       FA_STATE_DISABLED},
      {"files panel off", false, false, false, false, u"on", FA_STATE_SYNCED, FA_STATE_DISABLED},
      {"paused", false, false, true, false, u"paused", FA_STATE_SYNCED, FA_STATE_SYNC_PAUSED},
      {"no preference", false, false, true, false, u"", FA_STATE_SYNCING, FA_STATE_SYNC_OFF},
      {"resuming from paused", false, false, true, true, u"on", FA_STATE_SYNC_PAUSED,
       FA_STATE_RESUMING},
      {"switch pending", false, false, true, true, u"on", FA_STATE_SYNCED, FA_STATE_UNDEFINED},
      {"engine's state stays", false, false, true, false, u"on", FA_STATE_SYNCING,
       FA_STATE_SYNCING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so all three session answers are given again in each row. A row
    // that set only its own flag would inherit the others from the row before.
    session().panelMaskAnswered(c.masked);
    session().privateCloudFeatureReported(c.tyep);
    session().filesPanelFeatureReported(c.filesPanel);
    preferences().setSyncPreference(u"p1", c.preference);
    // Drops the pending mark of the row before. Without this the last row, which expects the
    // engine's SYNCING to stay, would still run with p1 marked as switching.
    jobs().clear();
    if (c.pending) jobs().markPending(u"p1");
    // The record is written last, after the preference and job changes, so settling starts from
    // exactly the state in the before column. The two numbers are the used and total space, both
    // zero since no row looks at quota.
    setState(u"p1", c.before, 0, 0);
    // Settling reports true even when an override replaces the state, and it writes the result
    // back into the p1 record, which is where the next line reads it.
    EXPECT_TRUE(view().settler().settleViewState(DriftwellStateNone, StatusFields(), u"p1"));
    EXPECT_EQ(syncStates().get(u"p1").viewState, c.after);
  }
}

TEST_F(ViewTest, SyncedHidesTheBarAndSendsTheViewWithEscapedTexts) {
  showing();
  // 1 << 20 used of 8 << 20 is one eighth, which gives the 12.5 and "12.5% used" in the expected
  // view.
  setState(kPublic, FA_STATE_SYNCED, 1 << 20, 8 << 20);
  ASSERT_TRUE(view().settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u""));
  EXPECT_EQ(host.sentNamed(u"HideStatusBar").size(), 1u);
  EXPECT_EQ(iconsAsked(), std::vector<std::u16string>{u"normal"});
  // The outline is compared as a whole, so an extra row, a missing row or a changed order fails
  // too. The status text is expected with its entities still in place, which shows that the
  // localized text was escaped on its way into the document.
  EXPECT_EQ(lastView(), (Outline{{u"viewUpdate", u""},
                                 {u"viewUpdate/percentage", u"12.5"},
                                 {u"viewUpdate/percentageText", u"12.5% used"},
                                 {u"viewUpdate/quotaText", size(1 << 20) + u" of " + size(8 << 20)},
                                 {u"viewUpdate/statusText", u"Synced &amp; &lt;up to date&gt;"},
                                 {u"viewUpdate/totalSpaceText", size(8 << 20)},
                                 {u"viewUpdate/currentViewState", u"FA_STATE_SYNCED"}}));
  // The view is addressed to the UI by its target id, so a view with the right content but another
  // target fails here.
  EXPECT_EQ(views()[0].targetId, u"FilesPanel_UI");
}

// Follows one cloud through a chain of refreshes. The view count is cumulative because the host is
// not cleared, so each expected size also covers the steps before it.
TEST_F(ViewTest, SendDecisionFollowsTheLastViewSent) {
  showing();
  setState(kPublic, FA_STATE_SYNCED, 10, 100);
  view().refreshView(u"");
  view().refreshView(u"");
  EXPECT_EQ(views().size(), 1u);  // the same quota again sends nothing
  // One more unit used, 11 instead of 10 of 100, is enough to make the view differ from the last
  // one sent.
  setState(kPublic, FA_STATE_SYNCED, 11, 100);
  view().refreshView(u"");
  EXPECT_EQ(views().size(), 2u);
  // States without quota are sent once.
  setState(kPublic, FA_STATE_SYNC_OFF, 11, 100);
  // The second refresh finds the same state already sent. For SYNC_OFF the state alone settles
  // this, as the view carries no space that could differ.
  view().refreshView(u"");
  view().refreshView(u"");
  ASSERT_EQ(views().size(), 3u);
  // The document of a state without quota holds just the root and the state name. The space 11 of
  // 100 is still in the record but does not appear.
  EXPECT_EQ(lastView(), (Outline{{u"viewUpdate", u""},
                                 {u"viewUpdate/currentViewState", u"FA_STATE_SYNC_OFF"}}));
  // Frozen, an undefined view is recorded but not sent.
  session().panelFrozen();
  // UNDEFINED differs from the SYNC_OFF sent before, so it is the freeze and not the comparison
  // with the last view that holds this one back.
  setState(kPublic, FA_STATE_UNDEFINED, 0, 0);
  view().refreshView(u"");
  EXPECT_EQ(views().size(), 3u);
  // The record moves on although nothing left the panel. Later refreshes are therefore compared
  // with UNDEFINED and not with the SYNC_OFF view that the UI last received.
  EXPECT_EQ(view().records().lastSent(kPublic).viewState, FA_STATE_UNDEFINED);
  // Without the UI or the user, nothing.
  session().panelUnfrozen();
  // Clears the recorded UNDEFINED view. With it in place the next refreshes could stay silent as
  // repeats, and the test would prove nothing about the UI or the user.
  view().records().forgetLastSent(kPublic);
  ui().setInitialized(false);
  view().refreshView(u"");
  // The UI is brought back before the sign-out, so that the second silent refresh is due to the
  // missing user alone.
  ui().setInitialized(true);
  host.deliver(u"SignedOut", u"");
  view().refreshView(u"");
  EXPECT_EQ(views().size(), 3u);
}

TEST_F(ViewTest, PublicCloudWithoutTotalMarksTheTotalNotApplicable) {
  showing();
  // Both space values are zero. A total of zero is what leads to the totalSpaceUnApplicable row,
  // while SYNCING keeps the view among those that carry quota.
  setState(kPublic, FA_STATE_SYNCING, 0, 0);
  view().refreshView(u"");
  Outline rows = lastView();
  // Looks for one row instead of comparing the whole outline, so the test does not depend on the
  // other quota and status rows of a syncing view.
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      std::pair<std::u16string, std::u16string>{
                          u"viewUpdate/totalSpaceUnApplicable", u"true"}),
            rows.end());
}

TEST_F(ViewTest, WithoutAnActiveCloudQuotaViewsAreNotSent) {
  // Starts the view with an empty active cloud. The state below is stored under the empty id as
  // well, so the refresh does find a record and stops for want of a cloud.
  showing(u"");
  setState(u"", FA_STATE_NOT_SYNCED, 0, 0);
  view().refreshView(u"");
  EXPECT_TRUE(views().empty());
  // The log line tells this silent outcome apart from the others, such as a repeated view or a UI
  // that is not initialized, which would also leave views() empty.
  EXPECT_TRUE(host.hasLogContaining(u"Inside UpdateView: No Active Cloud Available"));
}

TEST_F(ViewTest, PausedSyncingAndMigratingDriveTheStatusBar) {
  showing();
  // The state and the preference are both set to paused. The preference is needed as well, since
  // settling derives SYNC_PAUSED from it.
  setState(kPublic, FA_STATE_SYNC_PAUSED, 0, 0);
  preferences().setSyncPreference(kPublic, u"paused");
  view().settler().settleViewState(DriftwellStateNone, StatusFields(), u"");
  auto bars = host.sentNamed(u"ShowStatusBar");
  ASSERT_EQ(bars.size(), 1u);
  // The bar's button offers the opposite of the present state: a paused cloud gets resume, and the
  // message sent back on a click is StatusBarResumeSync. While syncing, the click message is
  // StatusBarPauseSync.
  EXPECT_EQ(valueOf(bars[0].data, u"//actionType"), u"resume");
  EXPECT_EQ(valueOf(bars[0].data, u"//onActionMessage"), u"StatusBarResumeSync");
  EXPECT_EQ(iconsAsked().back(), u"syncpaused");
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Paused");

  // Forgets the messages of the paused part, so the single ShowStatusBar expected below can only
  // come from the change to syncing.
  host.clear();
  preferences().setSyncPreference(kPublic, u"on");
  setState(kPublic, FA_STATE_SYNCING, 0, 0);
  view().settler().settleViewState(DriftwellStateSyncing, StatusFields(), u"");
  bars = host.sentNamed(u"ShowStatusBar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(valueOf(bars[0].data, u"//imageType"), u"spinner");
  EXPECT_EQ(valueOf(bars[0].data, u"//onActionMessage"), u"StatusBarPauseSync");
  // This flag records that the syncing bar is up. The repeated status further down must not send a
  // second ShowStatusBar.
  EXPECT_TRUE(view().flags().isStatusBarShown);
  // A syncing status sends hide_no_network even though no scrim was raised in this test. A synced
  // status without a raised scrim sends no alert, as the scrim test below shows.
  EXPECT_EQ(valueOf(host.sentNamed(u"ShowAlert").back().data, u"//visibilityState"),
            u"hide_no_network");
  // The bar stays as it is while it is shown.
  view().settler().settleViewState(DriftwellStateSyncing, StatusFields(), u"");
  EXPECT_EQ(host.sentNamed(u"ShowStatusBar").size(), 1u);

  host.clear();
  setState(kPublic, FA_STATE_MIGRATING, 0, 0);
  view().settler().settleViewState(DriftwellStateMigrating, StatusFields(), u"");
  // While migrating the bar offers no action, neither pause nor resume. The status text expected
  // next is the bare text key, since that is what the record holds here.
  EXPECT_EQ(valueOf(host.sentNamed(u"ShowStatusBar").back().data, u"//actionType"), u"none");
  EXPECT_EQ(syncStates().get(kPublic).statusText, u"$$$/FilesPanel/MigratingStatusText");
}

TEST_F(ViewTest, QuotaLimitNotifiesOnceAndListsTheError) {
  showing();
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  // The message names cloud x, but the id passed to settleViewState is empty. The errors are
  // expected under kPublic with cloudId set to it, so the id inside the message does not decide
  // where an error is filed.
  const std::u16string message = u"<message><cloudid>x</cloudid></message>";
  // The same limit is reported twice in a row. The first sets the notified flag and shows the tray
  // message, and the second finds the flag set and stays quiet.
  view().settler().settleViewState(DriftwellStateQuotaLimited, StatusFields::parsed(message), u"");
  view().settler().settleViewState(DriftwellStateQuotaLimited, StatusFields::parsed(message), u"");
  EXPECT_EQ(trayMessages(),
            std::vector<std::u16string>{u"$$$/FilesPanel/Err_OutOfStorage_Notification"});
  auto errors = view().records().itemErrors(kPublic);
  // Two reports leave one entry: a repeated status does not pile up copies of the same error in
  // the list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"title"), u"$$$/FilesPanel/Err_OutOfStorage");
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"isfilelocal"), u"false");
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"cloudId"), kPublic);
  EXPECT_EQ(syncStates().get(kPublic).statusText, u"Out of storage");
  // Another state clears the notified flag, so the next limit notifies again.
  view().settler().settleViewState(DriftwellStateSyncServerError, StatusFields::parsed(message),
                                   u"");
  // The tray count is cumulative: one message from the first limit and one from this limit, after
  // the server error cleared the flag.
  view().settler().settleViewState(DriftwellStateQuotaLimited, StatusFields::parsed(message), u"");
  EXPECT_EQ(trayMessages().size(), 2u);
  // The status response's doNotNotify keeps the tray quiet.
  view().settler().settleViewState(DriftwellStateSyncServerError, StatusFields::parsed(message),
                                   u"");
  // The server error just before has cleared the flag again, so this limit would notify. Only
  // doNotNotify in the message keeps the count at two.
  view().settler().settleViewState(
      DriftwellStateQuotaLimited,
      StatusFields::parsed(u"<message><doNotNotify>true</doNotNotify></message>"), u"");
  EXPECT_EQ(trayMessages().size(), 2u);
}

TEST_F(ViewTest, ErrorStatesAskForTheirDialogs) {
  showing();
  // The stored folder path is split for the dialogs: "/home/u/Tessary Files" gives the folder name
  // "Tessary Files" and the parent "/home/u", in that order in the recorded calls.
  preferences().setCloudPreference(kPublic, {u"on", u"/home/u/Tessary Files"});
  // One SYNC_ERROR record serves all three engine states below. The dialog is chosen by the engine
  // state passed to settleViewState and not by the view state, which is the same each time.
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  view().settler().settleViewState(DriftwellStateLocalFolderMissing,
                                   StatusFields::parsed(u"<message/>"), u"");
  view().settler().settleViewState(DriftwellStateLocalFolderInaccessible,
                                   StatusFields::parsed(u"<message/>"), u"");
  view().settler().settleViewState(DriftwellStateProxyAuthError,
                                   StatusFields::parsed(u"<message/>"), u"");
  EXPECT_EQ(ports->callsOf(u"showFolderMissingDialog"),
            std::vector<std::u16string>{std::u16string(kPublic) +
                                        u":LocalFolderMissing,Tessary Files,/home/u"});
  EXPECT_EQ(ports->callsOf(u"showFolderCreationFailedDialog"),
            std::vector<std::u16string>{std::u16string(kPublic) +
                                        u":AccessDeniedFailure,Tessary Files,/home/u"});
  // The proxy dialog is asked for with a host message, unlike the two folder dialogs, which go
  // through the dialog port and are recorded there.
  EXPECT_EQ(host.sentNamed(u"ShowProxyDialog").size(), 1u);
  EXPECT_TRUE(host.hasLogContaining(
      u"Showing LocalFolderMissingDialog due to DriftwellState LocalFolderMissing"));
}

TEST_F(ViewTest, HiddenWindowPinsTheErrorAndShowsTheErrorIcon) {
  showing();
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  // The reply makes the container report its window as hidden. The error then shows as a pin
  // besides the tray icon, and the flag and the SET_PIN_STATUS message are checked as a pair.
  host.reply(u"K7Container_BL", u"IsWindowVisible", u"false");
  view().settler().settleViewState(DriftwellStateSyncServerError,
                                   StatusFields::parsed(u"<message/>"), u"");
  EXPECT_TRUE(view().flags().isErrorPinShown);
  EXPECT_EQ(valueOf(host.sentNamed(u"SET_PIN_STATUS").back().data, u"//showError"), u"TRUE");
  EXPECT_EQ(iconsAsked().back(), u"syncerror");
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Sync error");
}

// The network back and the engine straight to synced: the scrim comes down although no syncing
// status came between, and a scrim never raised is not taken down again.
TEST_F(ViewTest, TheScrimComesDownWhenTheNetworkCheckAnswersOnlineWhateverStateFollows) {
  showing();
  setState(kPublic, FA_STATE_SYNCED, 10, 100);
  // Collects the visibility of the ShowAlert messages since the last host.clear(), in sending
  // order. Comparing the full list catches a repeated alert as well as a wrong one.
  const auto visibilities = [this] {
    std::vector<std::u16string> shown;
    for (const auto& m : host.sentNamed(u"ShowAlert")) {
      shown.push_back(valueOf(m.data, u"//visibilityState"));
    }
    return shown;
  };
  view().settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"");
  EXPECT_TRUE(visibilities().empty());
  // With no scrim up, a synced status does not even ask whether the network is there, so the check
  // costs nothing in the normal case.
  EXPECT_TRUE(host.sentNamed(u"IsOnline").empty());

  host.reply(u"", u"IsOnline", u"false");
  setState(kPublic, FA_STATE_SYNC_ERROR, 10, 100);
  view().settler().settleViewState(DriftwellStateOffline, StatusFields::parsed(u"<message/>"), u"");
  EXPECT_EQ(visibilities(), std::vector<std::u16string>{u"no_network"});
  // Still offline: a paused cloud's view leaves the scrim up.
  preferences().setSyncPreference(kPublic, u"paused");
  // The engine state is SyncOk, but the preference makes the view paused and the network still
  // answers false. The host was not cleared, so the one no_network in the list is the earlier one.
  view().settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"");
  EXPECT_EQ(visibilities(), std::vector<std::u16string>{u"no_network"});

  // From here the network answers true. The preference and the record must be put back as well, or
  // the paused override would still decide the view.
  host.reply(u"", u"IsOnline", u"true");
  preferences().setSyncPreference(kPublic, u"on");
  setState(kPublic, FA_STATE_SYNCED, 10, 100);
  host.clear();
  view().settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"");
  EXPECT_EQ(visibilities(), std::vector<std::u16string>{u"hide_no_network"});
  EXPECT_FALSE(view().flags().isNoNetworkScrimShown);
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Synced &amp; &lt;up to date&gt;");
  host.clear();
  // The same status once more. The flag was lowered by the step before, so there is no scrim left
  // to take down and no alert goes out.
  view().settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"");
  EXPECT_TRUE(visibilities().empty());

  // The user's click on the scrim finds the network back: the scrim goes too.
  host.reply(u"", u"IsOnline", u"false");
  // Raises the scrim again with the network down, then switches the answer to true before the
  // click. The click has to ask for itself, as no status arrives in between.
  setState(kPublic, FA_STATE_SYNC_ERROR, 10, 100);
  view().settler().settleViewState(DriftwellStateOffline, StatusFields::parsed(u"<message/>"), u"");
  host.reply(u"", u"IsOnline", u"true");
  host.clear();
  EXPECT_EQ(host.deliver(u"NoInternetScrimClick", u"").text, u"Success");
  EXPECT_EQ(visibilities(), std::vector<std::u16string>{u"hide_no_network"});
}

// After the engine's process ends the panel says nothing is synced, until the engine is back
// and reports; a paused cloud stays paused.
TEST_F(ViewTest, TheEngineStoppingShowsThatFilesAreNotSyncedUntilItReportsAgain) {
  showing();
  setState(kPublic, FA_STATE_SYNCED, 10, 100);
  view().settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"");
  host.clear();
  // The terminated message alone turns the SYNCED record into SYNC_ERROR and sends a view. No
  // engine status is involved, and the text is a different one from the "Sync error" of a server
  // error.
  EXPECT_EQ(host.deliver(u"driftwellTerminated", u"").text, u"Success");
  EXPECT_EQ(syncStates().get(kPublic).viewState, FA_STATE_SYNC_ERROR);
  ASSERT_FALSE(views().empty());
  EXPECT_EQ(valueOf(views().back().data, u"//currentViewState"), u"FA_STATE_SYNC_ERROR");
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Files are not being synced");
  EXPECT_FALSE(host.sentNamed(u"HideStatusBar").empty());
  // The stop is shown in the panel only; the user gets no tray message for it.
  EXPECT_TRUE(trayMessages().empty());
  // The engine's statuses are not taken while it is gone.
  host.deliver(u"sync.out.notify.job.status", status(kPublic, u"idle", u"complete"));
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Files are not being synced");

  // The launch has to be recorded and the job known before the status is delivered. The same idle
  // and complete status was ignored a few lines earlier, while the engine was gone.
  session().engineLaunched();
  haveJobs({kPublic});
  host.deliver(u"sync.out.notify.job.status", status(kPublic, u"idle", u"complete"));
  EXPECT_EQ(syncStates().get(kPublic).viewState, FA_STATE_SYNCED);
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Synced &amp; &lt;up to date&gt;");

  // The cloud is paused while the engine runs, and the view is settled so that the record says
  // SYNC_PAUSED before the engine stops. The stop then leaves that state in place instead of
  // writing SYNC_ERROR.
  preferences().setSyncPreference(kPublic, u"paused");
  view().settler().settleViewState(DriftwellStateNone, StatusFields(), u"");
  host.deliver(u"driftwellTerminated", u"");
  EXPECT_EQ(syncStates().get(kPublic).viewState, FA_STATE_SYNC_PAUSED);
}

// Sends the same Offline state three times over an unchanged SYNC_ERROR record. What differs is
// the message's doNotNotify and the answer to IsOnline, and the host is not cleared, so all counts
// run on through the test.
TEST_F(ViewTest, OfflineRaisesTheScrimUnlessTheNetworkIsUpOrNotificationsAreHeld) {
  showing();
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  // Held by the status response: the scrim flag is set, but no check, no icon and no view.
  view().settler().settleViewState(
      DriftwellStateOffline,
      StatusFields::parsed(u"<message><doNotNotify>true</doNotNotify></message>"), u"");
  EXPECT_TRUE(host.sentNamed(u"IsOnline").empty());
  EXPECT_TRUE(views().empty());
  EXPECT_TRUE(iconsAsked().empty());
  // The network is up after all: no view either.
  view().settler().settleViewState(DriftwellStateOffline, StatusFields::parsed(u"<message/>"), u"");
  // One request in total, made by this second status; the held one before it asked nothing. No
  // reply was set up yet, and the fixture's own answer counts as online.
  EXPECT_EQ(host.sentNamed(u"IsOnline").size(), 1u);
  // The held status had set the flag. The online answer takes it back, so a status that proves
  // wrong about the network leaves no scrim behind.
  EXPECT_FALSE(view().flags().isNoNetworkScrimShown);
  EXPECT_TRUE(views().empty());
  // Down: the no-network alert, the offline icon and the view.
  host.reply(u"", u"IsOnline", u"false");
  view().settler().settleViewState(DriftwellStateOffline, StatusFields::parsed(u"<message/>"), u"");
  EXPECT_TRUE(view().flags().isNoNetworkScrimShown);
  auto alerts = host.sentNamed(u"ShowAlert");
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(valueOf(alerts.back().data, u"//visibilityState"), u"no_network");
  EXPECT_EQ(valueOf(alerts.back().data, u"//onActionMessage"), u"FILES_NO_NETWORK_ERROR_RETRY");
  EXPECT_EQ(iconsAsked(), std::vector<std::u16string>{u"offline"});
  // The only view of the whole test. The held status and the one that found the network up sent
  // none.
  EXPECT_EQ(views().size(), 1u);
}

// Just after the engine's launch the cloud's quota is not known yet, so an enable lost to the
// network shows the cloud not synced rather than in error; the scrim must still go up, as the
// network-back answer of its retry is what enables the job again.
TEST_F(ViewTest, AnEnableLostOfflineBeforeTheQuotaIsKnownRaisesTheScrimThatRetriesIt) {
  showing();
  haveJobs({kPublic});
  // UNDEFINED with no space stands for the moment before the quota is known. The failed enable
  // then turns it into NOT_SYNCED, which is why the scrim cannot depend on the view being in the
  // error state.
  setState(kPublic, FA_STATE_UNDEFINED, 0, 0);
  host.reply(u"", u"IsOnline", u"false");
  // The status "connectivity" in the enable response is what marks the enable as lost to the
  // network. It arrives as an ordinary engine message, so the test runs the message handler as
  // well as the view.
  host.deliver(u"sync.out.response.job.enable",
               u"<message><type>sync.out.response.job.enable</type><cloudid>" +
                   std::u16string(kPublic) + u"</cloudid><status>connectivity</status></message>");
  EXPECT_EQ(syncStates().get(kPublic).viewState, FA_STATE_NOT_SYNCED);
  EXPECT_TRUE(view().flags().isNoNetworkScrimShown);
  auto alerts = host.sentNamed(u"ShowAlert");
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(valueOf(alerts.back().data, u"//visibilityState"), u"no_network");
  EXPECT_EQ(valueOf(alerts.back().data, u"//onActionMessage"), u"FILES_NO_NETWORK_ERROR_RETRY");
  // The container reports the network back through the scrim: the job is enabled again.
  host.reply(u"", u"IsOnline", u"true");
  host.clear();
  // The message delivered here carries the name the alert gave as its onActionMessage, which is
  // how the scrim's retry finds its way back. The reply was switched to true first, since the
  // retry checks the network again.
  host.deliver(u"FILES_NO_NETWORK_ERROR_RETRY", u"");
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.enable").size(), 1u);
}

// Builds a status message with count errors for the paths /d/file0.txt, /d/file1.txt and so on,
// all of the same type and code. Both are put into the attributes as they are, so they must not
// contain quotes or markup. The default pair is not one of the special kinds, so these errors
// neither end the list nor hold notifications.
std::u16string withErrors(int count, const std::u16string& type = u"local_err",
                          const std::u16string& code = u"x") {
  std::u16string errors;
  for (int i = 0; i < count; ++i) {
    errors += u"<error path=\"/d/file" + IntToString(i) + u".txt\" type=\"" + type + u"\" code=\"" +
              code + u"\"/>";
  }
  return u"<message><cloudid>c</cloudid><errors>" + errors + u"</errors></message>";
}

TEST_F(ViewTest, ItemErrorsAreKeptUpToFiftyWithOneSummary) {
  showing();
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  ASSERT_TRUE(view().settler().settleViewState(DriftwellStateSyncItemError,
                                               StatusFields::parsed(withErrors(60)), u""));
  auto errors = view().records().itemErrors(kPublic);
  // The first fifty of the sixty are kept, which is why entry 49 is file49.txt. The summary still
  // gives the full sixty, so the two numbers must come from different counts.
  ASSERT_EQ(errors.size(), 50u);
  EXPECT_EQ(attributeOf(errors[49], u"/error", u"path"), u"/d/file49.txt");
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"cloudId"), kPublic);
  EXPECT_EQ(trayMessages(), std::vector<std::u16string>{u"60 files could not sync"});
  EXPECT_TRUE(host.hasLogContaining(u"Recieved '60' item errors in sync status from Driftwell."));
  EXPECT_EQ(views().size(), 1u);

  host.clear();
  // The list is replaced by each status and not extended: after fifty entries this single error
  // leaves one. A single error is named in the summary by the last part of its path, file0.txt out
  // of /d/file0.txt.
  view().settler().settleViewState(DriftwellStateSyncItemError, StatusFields::parsed(withErrors(1)),
                                   u"");
  EXPECT_EQ(trayMessages(), std::vector<std::u16string>{u"Could not sync file0.txt"});
  EXPECT_EQ(view().records().itemErrors(kPublic).size(), 1u);

  // No file to name, or no error listed: the summary is the plain error text, never a "#".
  for (const std::u16string& nameless :
       {std::u16string(u"<message><errors><error type=\"x\" code=\"y\"/></errors></message>"),
        std::u16string(u"<message/>")}) {
    // Clears the previous message so that the exact comparison sees only this status. Neither
    // input gives a file name: the first has an error without a path, the second no errors at all.
    host.clear();
    view().settler().settleViewState(DriftwellStateSyncItemError, StatusFields::parsed(nameless),
                                     u"");
    EXPECT_EQ(trayMessages(), std::vector<std::u16string>{u"Sync error"});
  }
}

TEST_F(ViewTest, ItemErrorKindsEndTheLoopOrHoldTheNotifications) {
  showing();
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  // A transient local error holds the summary and the view of this status.
  const std::u16string transient =
      u"<message><errors><error path=\"/a\" type=\"x\" code=\"y\"/><error path=\"/b\" "
      u"type=\"local_err\" code=\"transient_error\"/><error path=\"/c\"/></errors></message>";
  view().settler().settleViewState(DriftwellStateSyncItemError, StatusFields::parsed(transient),
                                   u"");
  // One of the three listed errors is kept. The transient one in second place also keeps the tray
  // and the view silent for the whole status, including the ordinary error before it.
  EXPECT_EQ(view().records().itemErrors(kPublic).size(), 1u);
  EXPECT_TRUE(trayMessages().empty());
  EXPECT_TRUE(views().empty());
  // A full cloud ends the list after itself and opens the web page when clicked.
  host.clear();
  // Three disk_full errors are sent and one is kept, because the kind ends the loop after the
  // first. The summary still counts all three, and the specific notification comes before it.
  view().settler().settleViewState(DriftwellStateSyncItemError,
                                   StatusFields::parsed(withErrors(3, u"disk_full", u"none")), u"");
  auto errors = view().records().itemErrors(kPublic);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"forceOpenWeb"), u"true");
  EXPECT_EQ(trayMessages(),
            (std::vector<std::u16string>{u"$$$/FilesPanel/Err_OutOfStorage_Notification",
                                         u"3 files could not sync"}));
  // The same flag that the QuotaLimited state uses, so a full cloud reported as an item error
  // counts as a notified limit too.
  EXPECT_TRUE(view().flags().isQuotaLimitNotified);
  // A full disk likewise.
  host.clear();
  // Only the type is given and the code keeps its default, so memory_full is recognised by type
  // alone.
  view().settler().settleViewState(DriftwellStateSyncItemError,
                                   StatusFields::parsed(withErrors(2, u"memory_full")), u"");
  EXPECT_EQ(view().records().itemErrors(kPublic).size(), 1u);
  EXPECT_EQ(trayMessages().front(), u"$$$/FilesPanel/Err_HardDriveFull_Notification");
}

TEST_F(ViewTest, AMessageThatDoesNotParseEndsTheItemErrorSteps) {
  showing();
  setState(kPublic, FA_STATE_SYNC_ERROR, 0, 0);
  // With the record in SYNC_ERROR even a status of None goes through the item error steps, which
  // need a parsed message. Empty fields make it fail here, though the same call succeeds for
  // clouds in other states.
  EXPECT_FALSE(view().settler().settleViewState(DriftwellStateNone, StatusFields(), u""));
  // The root element is not closed, so the fields hold no document. Settling gives up before the
  // icon, the pin, the tray and the view, which the checks below confirm one by one.
  EXPECT_FALSE(view().settler().settleViewState(DriftwellStateSyncItemError,
                                                StatusFields::parsed(u"<message>"), u""));
  EXPECT_TRUE(views().empty());
  EXPECT_TRUE(iconsAsked().empty());
  EXPECT_TRUE(host.sentNamed(u"SET_PIN_STATUS").empty());
  EXPECT_TRUE(trayMessages().empty());
}

TEST_F(ViewTest, QuotaTextsOnlyForThePublicCloudWithTheNearFullWarningOnce) {
  // With the private cloud p1 active the update returns false and leaves the quota text empty.
  // Returning false here means that there was nothing to build, not that the quota was wrong.
  showing(u"p1");
  EXPECT_FALSE(view().quotaTexts().update(u"p1"));
  EXPECT_EQ(syncStates().get(u"p1").quotaText, u"");

  // The stored active cloud and the model are both moved to the public cloud before the texts are
  // asked for again.
  host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublic);
  cloudModel().setActiveCloud(kPublic, u"Personal");
  struct Case {
    int64_t used;
    size_t warnings;  // total so far
    bool flag;
  } cases[] = {{94, 0, false}, {95, 1, true}, {99, 1, true}, {100, 1, false}, {96, 2, true}};
  // The rows depend on their order. 94 is below the mark; 95 warns and sets the flag; 99 finds the
  // flag set; 100 clears it without a new warning; 96 then warns a second time because the flag is
  // clear again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    setState(kPublic, FA_STATE_SYNCED, c.used, 100);
    EXPECT_TRUE(view().quotaTexts().update(kPublic));
    EXPECT_EQ(trayMessages().size(), c.warnings);
    EXPECT_EQ(view().flags().isStorageLimitWarningShown, c.flag);
  }
  EXPECT_EQ(syncStates().get(kPublic).percentageText, u"96% used");
  // With tray notifications off the warning is dropped with a log line.
  preferences().showTrayNotifications = false;
  // Drops to 1 of 100 first. The row with 96 left the flag set, and without going below the mark
  // the 97 would be silent for that reason and never reach the preference check.
  setState(kPublic, FA_STATE_SYNCED, 1, 100);
  view().quotaTexts().update(kPublic);
  setState(kPublic, FA_STATE_SYNCED, 97, 100);
  view().quotaTexts().update(kPublic);
  // Still the two warnings from the table. The log line below shows that a third was due and was
  // stopped by the preference.
  EXPECT_EQ(trayMessages().size(), 2u);
  EXPECT_TRUE(host.hasLogContaining(u"Not showing notification as off from preferences"));
}

// The texts are kept from one status to the next, so each thing they are built from must build
// them again: the space, the record overwritten meanwhile (a migration shows its own texts there),
// and the localized texts loaded again.
TEST_F(ViewTest, QuotaTextsFollowTheSpaceTheRecordAndTheLocalizedTexts) {
  showing();
  cloudModel().setActiveCloud(kPublic, u"Personal");
  // Reads the record anew on each call, so the checks below see what the last update wrote.
  const auto percentage = [&] { return syncStates().get(kPublic).percentageText; };
  setState(kPublic, FA_STATE_SYNCED, 25, 100);
  ASSERT_TRUE(view().quotaTexts().update(kPublic));
  EXPECT_EQ(percentage(), u"25% used");
  // Nothing has changed since the update before. It must still return true and leave the text in
  // place, whether or not it builds the text again.
  ASSERT_TRUE(view().quotaTexts().update(kPublic));
  EXPECT_EQ(percentage(), u"25% used");

  setState(kPublic, FA_STATE_SYNCED, 50, 100);
  view().quotaTexts().update(kPublic);
  EXPECT_EQ(percentage(), u"50% used");

  // Overwrites the finished text from outside while the space stays at 50 of 100. An update that
  // looked only at the space would take its texts as current and leave "Migrating" standing.
  syncStates().update(kPublic, [](CloudSyncState& s) { s.percentageText = u"Migrating"; });
  view().quotaTexts().update(kPublic);
  EXPECT_EQ(percentage(), u"50% used");

  // A migrating cloud shows no percentage, whatever its space.
  setState(kPublic, FA_STATE_MIGRATING, 50, 100);
  view().quotaTexts().update(kPublic);
  // The record says 50 of 100, yet the text is "0% used", so the state has to count as a change as
  // well as the space.
  EXPECT_EQ(percentage(), u"0% used");

  setState(kPublic, FA_STATE_SYNCED, 50, 100);
  // Answers the next request for texts with a new template. The part between the @# marks is the
  // placeholder, so 50 turns "@#<percentage>@#% full" into "50% full".
  host.setResponder([](const testing::RecordedMessage& m) {
    return answerLocalizeData(m, {{u"$$$/FilesPanel/PercentageText", u"@#<percentage>@#% full"}});
  });
  features().localization.initLocalization();
  // The responder is removed before the update, so the new wording can only come from the texts
  // already loaded by initLocalization().
  host.setResponder(nullptr);
  view().quotaTexts().update(kPublic);
  EXPECT_EQ(percentage(), u"50% full");
}

TEST_F(ViewTest, OnlyTheCoresTrueCountsAsOnline) {
  showing();
  // The answer is neither true nor false. Anything but "true" counts as offline, so an unclear
  // reply raises the scrim and raiseIfOffline returns true.
  host.reply(u"", u"IsOnline", u"nope");
  EXPECT_TRUE(view().scrim().raiseIfOffline(u"FILES_NO_NETWORK_ERROR_RETRY"));
  EXPECT_EQ(valueOf(host.sentNamed(u"IsOnline")[0].data, u"/valid"), u"");
  EXPECT_TRUE(view().flags().isNoNetworkScrimShown);
}

}  // namespace
}  // namespace filespanel
