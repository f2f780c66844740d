// The preference page and the container's file-sync requests through the exported functions:
// the session's flags, filesync.db and the installer's product database as the controller wires
// them, with the ports of the features not built yet recorded.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "../controller/controller_fixture.h"
#include "../controller/recording_ports.h"
#include "installed_engine.h"
#include "stored_values.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

// Adds a signed-in user with one stored cloud to the controller fixture. Requests enter through
// host.deliver() and the outcome is read from the recorded messages or directly from the store.
class PreferenceMessagesTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // Points the installer lookup at a folder inside the temporary home. It holds no product
    // database until a test writes one, and TearDown removes the variable again for the tests that
    // follow in the process.
    setenv("FILESPANEL_PROGRAM_FILES", (home.path() / "programs").c_str(), 1);
    host.setResponder([this](const testing::RecordedMessage& m) { return stored.answer(m); });
    ports->folderRoot = home.u16(u"folders");
    // The records stay bound to filesync.db.
    features().syncLinks.folders.bind(std::shared_ptr<SyncFolders>(ports, ports.get()));
    // This shared_ptr form points at the interface but shares ownership with ports, so one
    // recorder serves several roles and lives as long as its last user.
    features().syncLinks.filesService.bind(std::shared_ptr<FilesServiceEvents>(ports, ports.get()));
    features().session.bindSignInTasks(std::shared_ptr<SignInTasks>(ports, ports.get()));
    ports->bindScreensAndFolders(features());
    // A signed-in user of the public cloud, whose stored sync is paused.
    signInAndLaunch();
    lifecycle().setAuthorized(true);
    cloudModel().updateClouds(true, false);
    FileSyncDataManager& store = features().store;
    ASSERT_TRUE(store.isReady());
    store.setCurrentUser(u"a@b.test", u"user-1", u"free");
    // The stored state needs two rows joined by the bucket id: this one maps the cloud to bucket-1
    // with its sync status, the next one maps bucket-1 to the local folder.
    ASSERT_TRUE(
        store.addNewRecordInUserBucketMappingTable(kPublic, u"Tessary", u"bucket-1", u"paused"));
    ASSERT_TRUE(store.addNewRecordInBucketTable(u"bucket-1", home.u16(u"sync/Tessary Files")));
    // Drops the traffic of sign-in and launch, so the tests count only messages they caused.
    host.clear();
  }
  void TearDown() override { unsetenv("FILESPANEL_PROGRAM_FILES"); }

  // Sends a request and returns the page it produced as name and text pairs. Row order is lost in
  // the map, and reading a missing name with [] yields an empty text.
  std::map<std::u16string, std::u16string> page(const std::u16string& request,
                                                const std::u16string& sent) {
    host.clear();
    EXPECT_EQ(host.deliver(request, u"").text, u"Success");
    auto pages = host.sentNamed(sent);
    EXPECT_EQ(pages.size(), 1u);
    std::map<std::u16string, std::u16string> values;
    // ASSERT macros cannot be used in a function that returns a value, so a missing page is
    // reported above and the access to pages[0] is guarded here.
    if (pages.empty()) return values;
    for (const auto& [name, text] : parsePayload(pages[0].data).rows) values[name] = text;
    return values;
  }
  // Completes the sign-in before granting, the state in which the sync switch becomes usable.
  void grantAuthorization() {
    session().markSignInComplete();
    session().authorizationGranted();
  }

  testing::StoredValues stored;
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

TEST_F(PreferenceMessagesTest, ThePageShowsTheStoredCloudOnceTheSessionAllows) {
  // Before the sign-in's first grant the switch cannot be used.
  auto values = page(u"CreatePrefsView", u"CreatePrefView");
  EXPECT_EQ(values[u"syncOnOffControlState"], u"disabled");
  EXPECT_EQ(values[u"syncLocation"], u"");

  grantAuthorization();
  values = page(u"CreatePrefsView", u"CreatePrefView");
  EXPECT_EQ(values[u"syncOnOffControlState"], u"undisabled");
  EXPECT_EQ(values[u"userPreferenceIsFileSyncOn"], u"true");
  // The page shows the parent of the stored folder: sync/Tessary Files is displayed as sync. The
  // stored status is paused, which the switch presents as on.
  EXPECT_EQ(values[u"syncLocation"], home.u16(u"sync"));
  EXPECT_EQ(values[u"notificationPref1"], u"checked");
  // Uses count() because values[] would insert an empty text and hide whether the row was sent.
  EXPECT_EQ(values.count(u"syncVersionValue"), 0u);

  // The container freezes the panel.
  EXPECT_EQ(host.deliver(u"freezePanel", u"").text, u"Success");
  values = page(u"ShowingPreferences", u"ShowingPreferences");
  EXPECT_EQ(values[u"syncOnOffControlState"], u"disabled");
  EXPECT_EQ(values[u"userPreferenceIsFileSyncOn"], u"false");
}

TEST_F(PreferenceMessagesTest, TheInstalledEnginesNameIsOnThePage) {
  // Written after the launch in SetUp and still found, so the product database need not exist when
  // the panel starts.
  testing::installSyncEngine(home.path() / "programs", "5.1.0.42");
  auto values = page(u"ShowingPreferences", u"ShowingPreferences");
  EXPECT_EQ(values[u"syncVersionText"], u"Sync Version");
  EXPECT_EQ(values[u"syncVersionValue"], u"Tessary Sync 5.1.0.42");
}

TEST_F(PreferenceMessagesTest, TheContainerReadsAndTurnsOnFileSyncInTheStore) {
  // The request names no cloud, so the answer is for the active one, here the public cloud.
  EXPECT_EQ(parsePayload(host.deliver(u"GetFileSyncPref", u"<data/>").text).rows,
            (Outline{{u"fileSync", u"paused"}}));
  grantAuthorization();
  const auto reply = host.deliver(u"TurnFileSyncOn",
                                  u"<filePrefs><source>Settings</source>"
                                  u"</filePrefs>");
  EXPECT_EQ(reply.text, u"Succcess");
  // A constant status: the host has nothing to release.
  EXPECT_FALSE(reply.released);
  std::u16string status;
  // Reads the store directly to show that the switch was persisted, turning the paused row into
  // on, and not merely reflected in a reply.
  ASSERT_EQ(features().store.getSyncStatusForCloudId(kPublic, status), StoreRead::kFound);
  EXPECT_EQ(status, u"on");
  EXPECT_EQ(
      parsePayload(host.deliver(u"GetFileSyncPref",
                                u"<data><cloudId>" + std::u16string(kPublic) + u"</cloudId></data>")
                       .text)
          .rows,
      (Outline{{u"fileSync", u"on"}}));
}

TEST_F(PreferenceMessagesTest, PickingANewFolderHoldsTheSelfUpdateBack) {
  const std::u16string pick =
      u"<data><userAction>ChangeFolderLocation</userAction>"
      u"<value>x</value><cloudID>" +
      std::u16string(kPublic) + u"</cloudID></data>";
  EXPECT_EQ(host.deliver(u"HandlePrefMessagesFromUI", pick).text, u"Success");
  // The answer 0 tells the host that it may not update now, because a folder choice is under way.
  EXPECT_EQ(host.deliver(u"canSelfUpdate", u"").text, u"0");
  const auto pickers = host.sentNamed(u"ShowFileOpenDialogWithData");
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(pickers[0].targetId, u"K7Container_UINative");
  // The picker gets the cloud id alone; the value x from the request is not passed on.
  EXPECT_EQ(parsePayload(pickers[0].data).rows, (Outline{{u"cloudID", kPublic}}));
}

}  // namespace
}  // namespace filespanel
