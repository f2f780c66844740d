// The whole sign-in through the exported functions: the container reports the user and the end
// of sign-in, the stand-in sync engine grants authorization and answers every request from a
// thread of its own, and the panel ends with the user, buckets and folders in filesync.db, the
// folders on disk, the job created and enabled, and the cloud synced with its quota texts. A
// second sign-in as another user resets the favorites; sign-out hides the folders.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../controller/controller_fixture.h"
#include "engine_peer.h"
#include "foundation/clock.h"
#include "foundation/text_utils.h"
#include "prefs_peer.h"

namespace filespanel {
namespace {

constexpr const char16_t* kPublic = kPublicCloudIdentifier;

std::u16string profile(const std::u16string& email, const std::u16string& userId) {
  return u"<profileData><Email>" + email + u"</Email><UserID>" + userId +
         u"</UserID><AccountType>type1</AccountType></profileData>";
}

class SignInRoadTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // Every port is bound as the plug-in binds it; the preferences extension and the engine are
    // stand-ins that keep state, and the container answers the profile.
    host.setResponder([this](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
      standin::OutgoingMessage out;
      out.kind = m.kind, out.targetId = m.targetId, out.name = m.name, out.data = m.data;
      if (auto reply = prefs.answer(out)) return reply;
      if (auto reply = engine.answer(out)) return reply;
      if (m.name == u"GetUserProfileXml") return currentProfile;
      if (m.name == u"IsOnline" || m.name == u"IsWindowVisible") return u"true";
      return std::nullopt;
    });
    engineThread = std::thread([this] {
      while (!stop.load()) {
        if (!engine.waitForMessages(std::chrono::milliseconds(20))) continue;
        for (const standin::IncomingMessage& m : engine.takeMessages()) {
          testing::Delivery d;
          d.kind = m.kind, d.sourceId = m.sourceId, d.name = m.name, d.data = m.data;
          host.deliver(d);
          ++delivered;
        }
      }
    });
  }
  void TearDown() override {
    stop = true;
    engineThread.join();
    ControllerTest::TearDown();
  }
  // The container's and the engine's side of one sign-in.
  void signIn(const std::u16string& email, const std::u16string& userId) {
    currentProfile = profile(email, userId);
    ASSERT_EQ(host.deliver(u"UserContextData",
                           u"<feature-response><feature-entry "
                           u"id=\"com.quorvin.oobe.hub.v1.files.defaultFileSync\" state=\"ON\"/>"
                           u"</feature-response>")
                  .text,
              u"Success");
    ASSERT_EQ(host.deliver(u"SignInComplete", u"").text, u"Success");
    ASSERT_EQ(host.deliver(u"driftwellLaunched", u"").text, u"Success");
    testing::Delivery grant;
    grant.kind = u"CmdCtr", grant.sourceId = u"DRFW", grant.name = u"sync.out.response.auth.grant";
    // Each user has a bucket of their own.
    grant.data =
        u"<message><status>success</status><bucketid>bucket-" + userId + u"</bucketid></message>";
    ASSERT_EQ(host.deliver(grant).text, u"Success");
  }
  // Waits (with a deadline) until the engine's thread has nothing more to deliver and the cloud's
  // view state is `state`.
  bool settlesAt(const std::u16string& cloudId, uint32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (syncStates().contains(cloudId) && syncStates().get(cloudId).viewState == state) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<testing::RecordedMessage> views() { return host.sentNamed(u"UPDATE_VIEW"); }
  bool lastViewSettlesAt(const std::u16string& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto sent = views();
      if (!sent.empty() && valueOf(sent.back().data, u"//currentViewState") == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::filesystem::path dbPath() { return home.dataHome() / "Quorvin/OOBE/filesync.db"; }

  ScopedClockScale fast{0.01};  // the waits for the engine's answers last milliseconds
  standin::PrefsPeer prefs{{}, u""};
  standin::EnginePeer engine{[this] {
    standin::EngineOptions o;
    o.stateFolder = home.path() / "engine";
    o.scanPeriod = std::chrono::milliseconds(20);
    o.quotaBytes = 400;
    // The user's cloud already holds a file, so the quota shows a quarter used.
    std::filesystem::create_directories(o.stateFolder / "clouds" /
                                        "00000000-0000-0000-0000-000000000000" / "files");
    std::ofstream(o.stateFolder / "clouds/00000000-0000-0000-0000-000000000000/files/welcome.txt")
        << std::string(100, 'w');
    return o;
  }()};
  std::u16string currentProfile;
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread engineThread;
};

TEST_F(SignInRoadTest, FromSignInToTheSyncedCloud) {
  ui().setInitialized(true);  // the UI's own start-up request is not handled yet
  ui().setPanelVisible(true);
  preferences().showTrayNotifications = false;
  signIn(u"a@b.test", u"user-1");
  ASSERT_TRUE(settlesAt(kPublic, FA_STATE_SYNCED));
  EXPECT_TRUE(session().flags().isSignedIn.load());
  EXPECT_EQ(jobs().jobState(kPublic), std::optional<std::u16string>(kJobOn));

  // The store: the user, the public cloud's row (its bucket as the engine reported it) and its
  // folder, which exists on disk.
  FileSyncDataManager& store = features().store;
  EXPECT_EQ(store.currentUserId(), u"user-1");
  std::u16string bucket;
  ASSERT_EQ(store.getBucketIdForCloudId(kPublic, bucket), StoreRead::kFound);
  EXPECT_EQ(bucket, std::u16string(u"bucket-user-1_") + kPublic);
  std::u16string folder;
  ASSERT_EQ(store.getSyncFolderPathForCloudId(kPublic, folder), StoreRead::kFound);
  EXPECT_TRUE(std::filesystem::is_directory(testing::RecordingHost::utf8(folder)));
  std::u16string status;
  ASSERT_EQ(store.getSyncStatusForCloudId(kPublic, status), StoreRead::kFound);
  EXPECT_EQ(status, u"on");

  // The engine created and enabled the job; the view went out synced with its quota.
  EXPECT_EQ(host.sentNamed(u"sync.in.request.job.create").size(), 1u);
  EXPECT_FALSE(host.sentNamed(u"sync.in.request.job.enable").empty());
  const CloudSyncState s = syncStates().get(kPublic);
  EXPECT_EQ(s.totalSpace, 400);
  // The engine mirrored the cloud's file into the new sync folder.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(testing::RecordingHost::utf8(folder)) /
                                      "welcome.txt"));
  EXPECT_FALSE(s.quotaText.empty());
  // The state settles before its view goes out, and the views of the two threads may be decided
  // in one order and sent in the other: the UI must still end with the synced view.
  ASSERT_TRUE(lastViewSettlesAt(u"FA_STATE_SYNCED"));
  EXPECT_EQ(valueOf(views().back().data, u"//percentage"), u"25");
  // The favorite of the new folder was asked for once.
  EXPECT_EQ(host.sentNamed(u"fsui.in.request.favorite.create").size(), 1u);
}

TEST_F(SignInRoadTest, SignOutHidesTheFoldersAndAnotherUserMovesTheFirstUsersFolderAside) {
  signIn(u"a@b.test", u"user-1");
  ASSERT_TRUE(settlesAt(kPublic, FA_STATE_SYNCED));
  std::u16string folder16;
  ASSERT_EQ(features().store.getSyncFolderPathForCloudId(kPublic, folder16), StoreRead::kFound);
  const std::filesystem::path folder = testing::RecordingHost::utf8(folder16);
  std::ofstream(folder / "notes.txt") << "user one's notes";

  host.clear();
  ASSERT_EQ(host.deliver(u"SigningOut", u"").text, u"Success");
  ASSERT_EQ(host.deliver(u"SignedOut", u"").text, u"Success");
  EXPECT_FALSE(session().flags().isSignedIn.load());
  EXPECT_EQ(host.sentNamed(u"fsui.in.request.favorite.destroy").size(), 1u);
  std::ifstream hiddenList(folder.parent_path() / ".hidden");
  std::string listed((std::istreambuf_iterator<char>(hiddenList)),
                     std::istreambuf_iterator<char>());
  EXPECT_NE(listed.find(folder.filename().string()), std::string::npos);

  // The same user again: the favorites stay as they are.
  signIn(u"a@b.test", u"user-1");
  ASSERT_TRUE(settlesAt(kPublic, FA_STATE_SYNCED));
  EXPECT_TRUE(host.hasLogContaining(u"Ignore the creation of favorites as the same user"));
  host.deliver(u"SigningOut", u"");
  host.deliver(u"SignedOut", u"");

  // Another user: the sync preference was migrated once for the machine, so this user's cloud
  // starts with sync off; the first user's folder, in the way of the new one, is moved aside
  // under that user's name with every file in it.
  host.clear();
  signIn(u"c@d.test", u"user-2");
  ASSERT_TRUE(settlesAt(kPublic, FA_STATE_SYNC_OFF));
  EXPECT_EQ(features().store.currentUserId(), u"user-2");
  EXPECT_FALSE(host.hasLogContaining(u"Ignore the creation of favorites as the same user"));
  const std::filesystem::path aside =
      folder.parent_path() / ("a@b.test " + folder.filename().string());
  ASSERT_TRUE(std::filesystem::is_directory(aside));
  std::ifstream notes(aside / "notes.txt");
  std::string text((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "user one's notes");
  EXPECT_EQ(features().store.isPathOfKnownUser(UTF8ToNative(aside.string())), StoreRead::kFound);
  EXPECT_TRUE(host.sentNamed(u"sync.in.request.job.create").empty());
}

}  // namespace
}  // namespace filespanel
