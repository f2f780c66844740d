// The view presenter on its own, through its ports: a panel state the test sets, the UI channel,
// and a frame manager as its host.
#include "view/view_presenter.h"

#include <gtest/gtest.h>

#include "../sync/feature_fakes.h"
#include "../sync/feature_host.h"
#include "foundation/xml_parser.h"
#include "sync/driftwell_state.h"

namespace filespanel {
namespace {

std::u16string valueOf(const std::u16string& xml, const char16_t* query) {
  XMLParser parser;
  std::u16string value;
  if (parser.initWithXMLString(xml)) parser.stringValueForXQuery(query, value);
  return value;
}

class ViewPresenterTest : public ::testing::Test {
 protected:
  ViewPresenterTest()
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

TEST_F(ViewPresenterTest, TheUiGetsAViewOnlyWhileItRunsAndOnlyWhenTheStateChanged) {
  operational();
  preferences.setSyncPreference(u"p1", u"off");
  ui.setPanelVisible(true);
  EXPECT_TRUE(view.settleViewState(DriftwellStateNone, u"", u"p1"));
  EXPECT_TRUE(fh.host.sentNamed(u"UPDATE_VIEW").empty());

  ui.setInitialized(true);
  EXPECT_TRUE(view.settleViewState(DriftwellStateNone, u"", u"p1"));
  auto sent = fh.host.sentNamed(u"UPDATE_VIEW");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetId, u"FilesPanel_UI");
  EXPECT_EQ(valueOf(sent[0].data, u"//viewUpdate/currentViewState"),
            viewStateName(FA_STATE_SYNC_OFF));
  EXPECT_EQ(states.get(u"p1").viewState, FA_STATE_SYNC_OFF);

  EXPECT_TRUE(view.settleViewState(DriftwellStateNone, u"", u"p1"));
  EXPECT_EQ(fh.host.sentNamed(u"UPDATE_VIEW").size(), 1u);
  // A cloud other than the active one settles its state and sends nothing.
  preferences.setSyncPreference(u"p2", u"paused");
  EXPECT_TRUE(view.settleViewState(DriftwellStateNone, u"", u"p2"));
  EXPECT_EQ(states.get(u"p2").viewState, FA_STATE_SYNC_PAUSED);
  EXPECT_EQ(fh.host.sentNamed(u"UPDATE_VIEW").size(), 1u);
}

TEST_F(ViewPresenterTest, ProgressShowsTheSyncingBarOnlyWhileActiveAndSyncing) {
  SyncProgressTexts progress;
  progress.items = u"3";
  progress.total = u"9";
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

TEST_F(ViewPresenterTest, AFrozenPanelShowsNoPinTheNormalIconAndNoBar) {
  view.setErrorPin(true);
  view.setErrorPin(true);  // the same pin goes out once
  ASSERT_EQ(fh.host.sentNamed(u"SET_PIN_STATUS").size(), 1u);
  fh.host.clear();
  view.showFrozen();
  auto pins = fh.host.sentNamed(u"SET_PIN_STATUS");
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(valueOf(pins[0].data, u"//showError"), u"FALSE");
  EXPECT_EQ(valueOf(fh.host.sentNamed(u"ChangeNotificationIcon")[0].data, u"//iconType"),
            u"normal");
  EXPECT_EQ(fh.host.sentNamed(u"HideStatusBar").size(), 1u);
  EXPECT_FALSE(view.flags().isErrorPinShown.load());
}

}  // namespace
}  // namespace filespanel
