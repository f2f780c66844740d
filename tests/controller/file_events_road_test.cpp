// The engine's file events through processMessage: the recent files the container menu shows and
// the tray notification that the completion of a batch raises, or drops while the user has tray
// notifications switched off.
#include "controller_fixture.h"
#include "sync/driftwell_state.h"

namespace filespanel {
namespace {

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// Each test starts signed in with the engine launched, and the preference store is stubbed so that
// the public cloud is the active one. From there the tests act through delivered commands and read
// the results from the messages and log lines the host recorded.
class FileEventsRoad : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    signInAndLaunch();
    host.reply(u"K7Prefs_CoreExt", u"GetValue", kPublic);  // the active cloud
  }
  std::u16string fromEngine(const std::u16string& name, const std::u16string& data) {
    return deliverCommand(u"DRFW", name, data);
  }
  // The id and path are pasted into the XML unescaped, so callers must pass text without quotes,
  // ampersands or angle brackets.
  std::u16string localCreate(const std::u16string& cloudId, const std::u16string& path) {
    return fromEngine(u"sync.out.notify.job.fileevent",
                      u"<message><cloudid>" + cloudId +
                          u"</cloudid><events><event stage=\"after\" operation=\"create\" path=\"" +
                          path + u"\" side=\"local\"/></events></message>");
  }
  // Level, tag and wording must all match exactly, so rewording the log line makes this count stay
  // at zero.
  size_t droppedLines() const {
    size_t n = 0;
    for (const auto& entry : host.logs()) {
      n += entry.level == kLogTrace && entry.tag == u"FilesAppUIDriftwellMessageProcessor" &&
                   entry.line == u"Not showing notification as off from preferences"
               ? 1
               : 0;
    }
    return n;
  }
};

TEST_F(FileEventsRoad, ACompletedBatchRaisesOneTrayNotificationAndFillsTheMenu) {
  preferences().showTrayNotifications = true;
  EXPECT_EQ(localCreate(kPublic, u"/T/docs/a.txt"), u"Success");
  // The file event alone raises nothing; the notification waits for the status message that ends
  // the batch.
  EXPECT_TRUE(host.sentNamed(u"ShowTrayNotification").empty());
  fromEngine(u"sync.out.notify.job.status", status(kPublic, u"idle", u"complete"));

  const auto shown = host.sentNamed(u"ShowTrayNotification");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].targetId, u"TrayNotificationManager_CoreExt");
  EXPECT_EQ(valueOf(shown[0].data, u"/TrayNotificationData/iconType"), u"info");
  EXPECT_EQ(valueOf(shown[0].data, u"/TrayNotificationData/message"),
            u"$$$/FilesPanel/FileOrFolderAdded_One");
  EXPECT_EQ(valueOf(shown[0].data, u"/TrayNotificationData/onActionMessage"),
            u"TrayNotificationClickedForFileOperation");
  // The context is itself an XML payload carried as text inside the notification, so it has to be
  // parsed a second time.
  const testing::ParsedPayload context =
      testing::parsePayload(valueOf(shown[0].data, u"/TrayNotificationData/context"));
  EXPECT_EQ(context.rootName, u"clickAction");
  EXPECT_EQ(context.rows, (testing::Outline{{u"cloudId", kPublic}, {u"path", u"/T/docs/a.txt"}}));

  // The batch stays in the menu after it completed.
  syncStates().update(kPublic, [](CloudSyncState& s) {
    // The record is set by hand, so the menu below is built for a cloud that is already synced.
    s.viewState = FA_STATE_SYNCED;
    s.statusText = u"Synced";
  });
  const std::u16string menu = host.deliver(u"GetMenuList", u"").text;
  EXPECT_EQ(valueOf(menu, u"//menuitem[context='MenuRecentlyChangedFiles']//recentfile/filePath"),
            u"/T/docs/a.txt");
}

TEST_F(FileEventsRoad, WithTrayNotificationsOffTheSummaryIsDroppedWithOneLine) {
  preferences().showTrayNotifications = false;
  localCreate(kPublic, u"/T/a.txt");
  // Counted after the file event and before the status, so the one extra line can only come from
  // the completed batch.
  const size_t before = droppedLines();
  fromEngine(u"sync.out.notify.job.status", status(kPublic, u"idle", u"complete"));
  EXPECT_TRUE(host.sentNamed(u"ShowTrayNotification").empty());
  EXPECT_EQ(droppedLines(), before + 1);
}

TEST_F(FileEventsRoad, EventsOfACloudTheUserDoesNotHaveAreRefused) {
  // Notifications are on, so their absence at the end comes from the refusal and not from the
  // preference.
  preferences().showTrayNotifications = true;
  EXPECT_EQ(localCreate(u"zz", u"/T/a.txt"), u"Failure");
  EXPECT_TRUE(features().fileOperations.recentFiles(u"zz").changed.empty());
  // A refused event must not create a sync record for the id it named.
  EXPECT_FALSE(syncStates().contains(u"zz"));
  EXPECT_TRUE(host.sentNamed(u"ShowTrayNotification").empty());
}

}  // namespace
}  // namespace filespanel
