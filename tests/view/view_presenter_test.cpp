// The view presenter on its own, through its ports: a panel state the test sets, the UI channel,
// and a frame manager as its host.
#include "view/view_presenter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../sync/feature_fakes.h"
#include "../sync/feature_host.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "sync/driftwell_state.h"
#include "sync/status_fields.h"

namespace filespanel {
namespace {

std::u16string valueOf(const std::u16string& xml, const char16_t* query) {
  XMLParser parser;
  std::u16string value;
  if (parser.initWithXMLString(xml)) parser.stringValueForXQuery(query, value);
  return value;
}

// The presenter with everything it reaches: a panel state the test sets, the UI channel, and a
// frame manager as its host.
struct PresenterParts {
  PresenterParts()
      : localization(fh.manager),
        ui(fh.manager),
        syncLinks(fh.manager.hostCallbacks()),
        clouds(cloudPorts, fh.manager.hostCallbacks()),
        view(fh.manager, fh.links, ui, localization, clouds, states, preferences, jobs, syncLinks,
             quotaLock) {
    view.bindPanelState(panel);
    cloudPorts.activeCloud = u"p1";
  }
  void operational() {
    panel->signedIn = true;
    panel->active = true;
  }

  FeatureHost fh;
  PanelLocalization localization;
  UiChannel ui;
  SilentCloudPorts cloudPorts;
  SyncLinks syncLinks;
  CloudModel clouds;
  CloudSyncStates states;
  PanelPreferences preferences;
  SyncJobRecords jobs;
  NamedLock quotaLock{u"test.quota"};
  ViewPresenter view;
  std::shared_ptr<FakePanelState> panel = std::make_shared<FakePanelState>();
};

class ViewPresenterTest : public ::testing::Test, public PresenterParts {};

TEST_F(ViewPresenterTest, TheUiGetsAViewOnlyWhileItRunsAndOnlyWhenTheStateChanged) {
  operational();
  preferences.setSyncPreference(u"p1", u"off");
  ui.setPanelVisible(true);
  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateNone, StatusFields(), u"p1"));
  EXPECT_TRUE(fh.host.sentNamed(u"UPDATE_VIEW").empty());

  ui.setInitialized(true);
  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateNone, StatusFields(), u"p1"));
  auto sent = fh.host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(valueOf(sent[0].data, u"//viewUpdate/currentViewState"),
            viewStateName(FA_STATE_SYNC_OFF));
  EXPECT_EQ(states.get(u"p1").viewState, FA_STATE_SYNC_OFF);

  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateNone, StatusFields(), u"p1"));
  EXPECT_EQ(fh.host.sentNamed(u"UPDATE_VIEW").size(), 1u);
  // A cloud other than the active one settles its state and sends nothing.
  preferences.setSyncPreference(u"p2", u"paused");
  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateNone, StatusFields(), u"p2"));
  EXPECT_EQ(states.get(u"p2").viewState, FA_STATE_SYNC_PAUSED);
  EXPECT_EQ(fh.host.sentNamed(u"UPDATE_VIEW").size(), 1u);
}

// Asking whether the panel is active is a round trip to the container: one settle asks it at
// most once for its steps and once more for the pin and icon at its end, whichever steps it takes.
TEST_F(ViewPresenterTest, OneSettleAsksWhetherThePanelIsActiveAtMostTwice) {
  operational();
  ui.setInitialized(true);
  ui.setPanelVisible(true);
  struct Case {
    const char* name;
    const char16_t* preference;
    uint32_t viewState;
    int32_t driftwellState;
  } cases[] = {
      {"syncing", u"on", FA_STATE_SYNCING, DriftwellStateSyncing},
      {"paused", u"paused", FA_STATE_SYNC_PAUSED, DriftwellStateNone},
      {"migrating", u"on", FA_STATE_MIGRATING, DriftwellStateNone},
      {"offline", u"on", FA_STATE_SYNC_ERROR, DriftwellStateOffline},
      {"synced", u"on", FA_STATE_SYNCED, DriftwellStateNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preferences.setSyncPreference(u"p1", c.preference);
    states.update(u"p1", [&](CloudSyncState& s) { s.viewState = c.viewState; });
    panel->activeAsked = 0;
    EXPECT_TRUE(view.settler().settleViewState(c.driftwellState,
                                               StatusFields::parsed(u"<message/>"), u"p1"));
    EXPECT_LE(panel->activeAsked.load(), 2);
  }
}

TEST_F(ViewPresenterTest, ProgressShowsTheSyncingBarOnlyWhileActiveAndSyncing) {
  SyncProgressTexts progress;
  progress.items = 3;
  progress.total = 9;
  progress.secondsLeft = 20;
  states.update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCING; });
  view.showSyncProgress(u"p1", progress);
  EXPECT_TRUE(fh.host.sentNamed(u"ShowStatusBar").empty());

  operational();
  view.showSyncProgress(u"p1", progress);
  auto bars = fh.host.sentNamed(u"ShowStatusBar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(valueOf(bars[0].data, u"//actionType"), u"pause");
  EXPECT_TRUE(view.flags().isStatusBarShown.load());
  EXPECT_EQ(valueOf(fh.host.sentNamed(u"ChangeNotificationIcon").back().data, u"//iconType"),
            u"sync");

  states.update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCED; });
  view.showSyncProgress(u"p1", progress);
  EXPECT_EQ(fh.host.sentNamed(u"ShowStatusBar").size(), 1u);
}

// The bar's two lines with every marker filled: the counts, the time left in the singular where
// the number is one, and the plain syncing text where the engine left a count out or the
// dictionary holds a marker nothing fills.
TEST_F(ViewPresenterTest, ProgressTextsAreFilledWholeInTheSingularForOne) {
  const std::pair<const char16_t*, const char16_t*> dictionary[] = {
      {u"SyncingStatusText", u"Syncing"},
      {u"StatusBarSyncingText", u"@#<filesSynced>@# of @#<totalFiles>@# files"},
      {u"StatusBarSyncingText_One", u"@#<filesSynced>@# of @#<totalFiles>@# file"},
      {u"StatusBarSyncingTimeLeftText",
       u"@#<filesSynced>@# of @#<totalFiles>@# files, @#<timeLeft>@# left"},
      {u"StatusBarSyncingTimeLeftText_One",
       u"@#<filesSynced>@# of @#<totalFiles>@# file, @#<timeLeft>@# left"},
      {u"SecondText", u"@#<time>@# seconds"},
      {u"SecondText_One", u"@#<time>@# second"},
      {u"MinuteText", u"@#<time>@# minutes"},
      {u"MinuteText_One", u"@#<time>@# minute"},
  };
  std::u16string reply = u"<localizedData>";
  for (const auto& [name, text] : dictionary) {
    std::u16string escaped = text;
    ReplaceAll(escaped, u"<", u"&lt;");
    ReplaceAll(escaped, u">", u"&gt;");
    reply += u"<data toLocalize=\"$$$/FilesPanel/" + std::u16string(name) + u"\">" + escaped +
             u"</data>";
  }
  fh.host.reply(u"LocManager_CoreExt", u"LocalizeData", reply + u"</localizedData>");
  localization.initLocalization();
  operational();
  states.update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNCING; });

  struct Case {
    std::optional<int32_t> items, total, secondsLeft;
    const char16_t* message;
    const char16_t* progress;
  };
  const Case cases[] = {
      {3, 9, 20, u"3 of 9 files", u"3 of 9 files, 20 seconds left"},
      {0, 1, 61, u"0 of 1 file", u"0 of 1 file, 1 minute left"},
      {1, 2, 1, u"1 of 2 files", u"1 of 2 files, 1 second left"},
      {4, 9, std::nullopt, u"4 of 9 files", u"4 of 9 files"},
      {std::nullopt, 9, 20, u"Syncing", u"Syncing"},
      {3, std::nullopt, std::nullopt, u"Syncing", u"Syncing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.message));
    fh.host.clear();
    SyncProgressTexts progress;
    progress.items = c.items;
    progress.total = c.total;
    progress.secondsLeft = c.secondsLeft;
    view.showSyncProgress(u"p1", progress);
    auto bars = fh.host.sentNamed(u"ShowStatusBar");
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(valueOf(bars[0].data, u"//message"), c.message);
    EXPECT_EQ(valueOf(bars[0].data, u"//progress"), c.progress);
  }

  // A dictionary whose text holds a marker of its own still gives a whole line.
  fh.host.reply(u"LocManager_CoreExt", u"LocalizeData",
                u"<localizedData><data toLocalize=\"$$$/FilesPanel/SyncingStatusText\">Syncing"
                u"</data><data toLocalize=\"$$$/FilesPanel/StatusBarSyncingText\">@#&lt;done&gt;@#"
                u" of @#&lt;totalFiles&gt;@#</data></localizedData>");
  localization.initLocalization();
  fh.host.clear();
  SyncProgressTexts progress;
  progress.items = 3;
  progress.total = 9;
  view.showSyncProgress(u"p1", progress);
  auto bars = fh.host.sentNamed(u"ShowStatusBar");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(valueOf(bars[0].data, u"//message"), u"Syncing");
}

TEST_F(ViewPresenterTest, AFrozenPanelShowsNoPinTheNormalIconAndNoBar) {
  view.tray().setErrorPin(true);
  view.tray().setErrorPin(true);  // the same pin goes out once
  ASSERT_EQ(fh.host.sentNamed(u"SET_PIN_STATUS").size(), 1u);
  fh.host.clear();
  view.settler().showFrozen();
  auto pins = fh.host.sentNamed(u"SET_PIN_STATUS");
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(valueOf(pins[0].data, u"//showError"), u"FALSE");
  EXPECT_EQ(valueOf(fh.host.sentNamed(u"ChangeNotificationIcon")[0].data, u"//iconType"),
            u"normal");
  EXPECT_EQ(fh.host.sentNamed(u"HideStatusBar").size(), 1u);
  EXPECT_FALSE(view.flags().isErrorPinShown.load());
}

// The view's percentage is written as a stream writes the number by default.
TEST_F(ViewPresenterTest, ThePercentageIsWrittenAsAStreamWritesIt) {
  operational();
  ui.setPanelVisible(true);
  ui.setInitialized(true);
  preferences.setSyncPreference(u"p1", u"on");
  const int64_t spaces[][2] = {{1, 3},
                               {2, 3},
                               {1, 8},
                               {0, 8},
                               {1, 1 << 30},
                               {999999, 1000000},
                               {9999999, 10000000},
                               {1, 1000000},
                               {1, 10000000},
                               {7, 7},
                               {123456789, 987654321}};
  for (const auto& space : spaces) {
    SCOPED_TRACE(std::to_string(space[0]) + "/" + std::to_string(space[1]));
    states.update(u"p1", [&](CloudSyncState& s) {
      s.viewState = FA_STATE_SYNCED;
      s.usedSpace = space[0];
      s.totalSpace = space[1];
    });
    view.records().forgetLastSent(u"p1");
    fh.host.clear();
    view.refreshView(u"p1");
    const auto sent = fh.host.sentNamed(u"UPDATE_VIEW");
    ASSERT_EQ(sent.size(), 1u);
    std::ostringstream stream;
    stream << quotaPercentage(states.get(u"p1"));
    const std::string expected = stream.str();
    EXPECT_EQ(valueOf(sent[0].data, u"//viewUpdate/percentage"),
              std::u16string(expected.begin(), expected.end()));
  }
}

TEST_F(ViewPresenterTest, AViewOvertakenOnItsWayIsFollowedByTheNewestOne) {
  operational();
  ui.setInitialized(true);
  ui.setPanelVisible(true);
  preferences.setSyncPreference(u"p1", u"off");
  // While the first view is with the host, the cloud moves on, as another thread's status would
  // move it; that thread's own view could reach the UI before this one.
  bool movedOn = false;
  fh.host.setOnSend([&](const testing::RecordedMessage& m) {
    if (m.name != u"UPDATE_VIEW" || movedOn) return;
    movedOn = true;
    states.update(u"p1", [](CloudSyncState& s) { s.viewState = FA_STATE_SYNC_PAUSED; });
  });
  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateNone, StatusFields(), u"p1"));
  auto sent = fh.host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(valueOf(sent[0].data, u"//viewUpdate/currentViewState"),
            viewStateName(FA_STATE_SYNC_OFF));
  EXPECT_EQ(valueOf(sent[1].data, u"//viewUpdate/currentViewState"),
            viewStateName(FA_STATE_SYNC_PAUSED));
  // Settled: the next refresh sends nothing.
  fh.host.setOnSend(nullptr);
  view.refreshView(u"p1");
  EXPECT_EQ(fh.host.sentNamed(u"UPDATE_VIEW").size(), 2u);
}

TEST_F(ViewPresenterTest, AViewSentBeforeItsTextsWereFilledIsFollowedByOneWithThem) {
  operational();
  ui.setInitialized(true);
  ui.setPanelVisible(true);
  preferences.setSyncPreference(u"p1", u"on");
  fh.host.reply(u"LocManager_CoreExt", u"LocalizeData",
                u"<localizedData><data toLocalize=\"$$$/FilesPanel/SyncedStatusText\">Up to "
                u"date</data></localizedData>");
  localization.initLocalization();
  // The status intake has set the state and the texts follow; a quota answer's view on another
  // thread goes out in between, with the same state and quota as the view that follows.
  states.update(u"p1", [](CloudSyncState& s) {
    s.viewState = FA_STATE_SYNCED;
    s.totalSpace = 100;
    s.usedSpace = 10;
  });
  view.refreshView(u"p1");
  auto sent = fh.host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(valueOf(sent[0].data, u"//viewUpdate/statusText"), u"");

  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"p1"));
  sent = fh.host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(valueOf(sent[1].data, u"//viewUpdate/currentViewState"),
            viewStateName(FA_STATE_SYNCED));
  EXPECT_EQ(valueOf(sent[1].data, u"//viewUpdate/statusText"), states.get(u"p1").statusText);
  EXPECT_FALSE(states.get(u"p1").statusText.empty());
  // Nothing changed since: no third view.
  view.refreshView(u"p1");
  EXPECT_TRUE(view.settler().settleViewState(DriftwellStateSyncOk, StatusFields(), u"p1"));
  EXPECT_EQ(fh.host.sentNamed(u"UPDATE_VIEW").size(), 2u);
}

}  // namespace
}  // namespace filespanel
