// The stored sync status and sync folder path of the job lifecycle come from filesync.db, for the
// current user, through the controller's binding of the records port.
#include "controller_fixture.h"
#include "recording_ports.h"

namespace filespanel {
namespace {

class StoredSyncRecordsTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ports->folderRoot = home.u16(u"folders");
    // Only the folder manager and the decorations are stand-ins; the records stay bound to the
    // local store.
    features().syncLinks.folders.bind(std::shared_ptr<SyncFolders>(ports, ports.get()));
    features().syncLinks.decorations.bind(std::shared_ptr<FolderDecorations>(ports, ports.get()));
    signInAndLaunch();
    lifecycle().setAuthorized(true);
  }
  FileSyncDataManager& store() { return features().store; }
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

TEST_F(StoredSyncRecordsTest, TheStoredStatusCreatesTheJobAndTheUsersSwitchIsStored) {
  ASSERT_TRUE(store().isReady());
  store().setCurrentUser(u"a@b.test", u"user-1", u"free");
  const std::u16string folder = home.u16(u"folders/Work");
  ASSERT_TRUE(store().addNewRecordInUserBucketMappingTable(u"p1", u"Work", u"bucket-1", u"on"));
  ASSERT_TRUE(store().addNewRecordInBucketTable(u"bucket-1", folder));

  // Nothing is stored for another cloud: no job, no view.
  lifecycle().applyStoredSyncState(u"p2");
  EXPECT_TRUE(host.sentNamed(u"sync.in.request.job.create").empty());

  lifecycle().applyStoredSyncState(u"p1");
  ASSERT_EQ(host.sentNamed(u"sync.in.request.job.create").size(), 1u);
  EXPECT_TRUE(jobs().syncOnAfterCreate(u"p1"));

  lifecycle().setSyncPreference(u"p1", u"paused");
  std::u16string status;
  ASSERT_EQ(store().getSyncStatusForCloudId(u"p1", status), StoreRead::kFound);
  EXPECT_EQ(status, u"paused");

  // The create answer marks the stored folder.
  EXPECT_EQ(host.deliver(u"sync.out.response.job.create",
                         u"<message><requestid>r</requestid><cloudid>p1</cloudid>"
                         u"<status>success</status></message>")
                .text,
            u"Success");
  EXPECT_EQ(ports->callsOf(u"createFavorite"), std::vector<std::u16string>{u"p1:" + folder});
  EXPECT_EQ(ports->callsOf(u"setFolderIconOnline"), std::vector<std::u16string>{u"p1:" + folder});
}

TEST_F(StoredSyncRecordsTest, AnotherUsersRecordsAreNotTheCurrentUsers) {
  store().setCurrentUser(u"other@b.test", u"user-2", u"free");
  ASSERT_TRUE(store().addNewRecordInUserBucketMappingTable(u"p1", u"Work", u"bucket-9", u"on"));
  store().setCurrentUser(u"a@b.test", u"user-1", u"free");
  lifecycle().applyStoredSyncState(u"p1");
  EXPECT_TRUE(host.sentNamed(u"sync.in.request.job.create").empty());
}

}  // namespace
}  // namespace filespanel
