// Writes grouped into one transaction: a sign-in's cloud records and a caller's own batch commit
// once, and a failure part-way leaves, as a second connection sees it, the rows of before.
#include "folder_fixture.h"

namespace filespanel {
namespace {

using testing::FolderTest;
using testing::RawDb;
using testing::RecordingHost;
using testing::u16;
namespace fs = std::filesystem;

class StoreTransactionTest : public FolderTest {
 protected:
  static constexpr const char16_t* kGamma = u"5C2A8A0E-0000-4000-8000-0000000006A3";

  // Every row of the three tables a sign-in writes, as a second connection reads them.
  std::vector<std::string> signInRows() {
    RawDb raw(storeFile());
    std::vector<std::string> rows = raw.query(
        "SELECT cloud_id, user_id, bucket_id, cloud_name, sync_status FROM user_bucket_mapping "
        "ORDER BY cloud_id");
    for (const std::string& row : raw.query("SELECT bucket_id, path FROM folders ORDER BY 1")) {
      rows.push_back(row);
    }
    for (const std::string& row : raw.query("SELECT * FROM users ORDER BY 1")) rows.push_back(row);
    return rows;
  }
  // Refuses, from a second connection, the folder row of `cloudId`'s bucket.
  void refuseFolderRowOf(const std::u16string& cloudId) {
    RawDb raw(storeFile());
    ASSERT_EQ(
        raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON folders WHEN NEW.bucket_id = 'me_" +
                 RecordingHost::utf8(cloudId) + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
        "");
  }
};

TEST_F(StoreTransactionTest, ASignInThatFailsPartWayLeavesTheRowsOfBefore) {
  addCloud(kAcme, u"Acme", home() / "Tessary Files (Acme)");
  const std::vector<std::string> before = signInRows();
  refuseFolderRowOf(kBeta);  // the last of the three in the list's order

  EXPECT_FALSE(store_->updateCurrentUserCloudsData(
      {{kAcme, u"Acme"}, {kBeta, u"Beta"}, {kGamma, u"Gamma"}}));
  EXPECT_EQ(signInRows(), before);
  EXPECT_TRUE(logged(u"Not able to add record in bucket table"));

  // Once the refusal is gone the same sign-in writes what it always did.
  ASSERT_EQ(RawDb(storeFile()).exec("DROP TRIGGER refuse"), "");
  ASSERT_TRUE(store_->updateCurrentUserCloudsData(
      {{kAcme, u"Acme"}, {kBeta, u"Beta"}, {kGamma, u"Gamma"}}));
  EXPECT_EQ(storedPath(kBeta), u16(home() / "Tessary Files (Beta)"));
  EXPECT_EQ(storedPath(kGamma), u16(home() / "Tessary Files (Gamma)"));
  EXPECT_EQ(store_->isCurrentUserKnown(), StoreRead::kFound);
}

TEST_F(StoreTransactionTest, CloudsRecordedInOneTransactionAreNamedAsOneByOne) {
  // Two clouds of one name, and one whose name is taken by a cloud recorded earlier in the same
  // list: each still gets a folder of its own.
  ASSERT_TRUE(store_->updateCurrentUserCloudsData(
      {{kAcme, u"Same"}, {kBeta, u"Same"}, {kGamma, u"Other"}}));
  EXPECT_EQ(storedPath(kAcme), u16(home() / "Tessary Files (Same)"));
  EXPECT_EQ(storedPath(kBeta), u16(home()) + u"/Tessary Files (Same) (" + kBeta + u")");
  EXPECT_EQ(storedPath(kGamma), u16(home() / "Tessary Files (Other)"));
}

// Inside one transaction the place new folders go is read once, but a write that moves the first
// cloud's folder, or that replaces the first cloud's row (it goes last), is seen by the next cloud.
TEST_F(StoreTransactionTest, NewFoldersFollowTheFirstFolderAsItChangesInsideATransaction) {
  constexpr const char16_t* kDelta = u"5C2A8A0E-0000-4000-8000-0000000006D4";
  constexpr const char16_t* kEpsilon = u"5C2A8A0E-0000-4000-8000-0000000006E5";
  FileSyncDataManager::Transaction batch(*store_);
  ASSERT_TRUE(store_->addNewCloudRecord(kAcme, u"Acme", u16(home() / "one" / "Acme"), u"off"));
  ASSERT_TRUE(store_->addNewCloudRecord(kBeta, u"Beta", u"", u"off"));
  EXPECT_EQ(storedPath(kBeta), u16(home() / "one" / "Tessary Files (Beta)"));

  ASSERT_TRUE(store_->setSyncFolderPathForCloudId(kAcme, u16(home() / "two" / "Acme")));
  ASSERT_TRUE(store_->addNewCloudRecord(kGamma, u"Gamma", u"", u"off"));
  EXPECT_EQ(storedPath(kGamma), u16(home() / "two" / "Tessary Files (Gamma)"));

  // Acme recorded again goes last, so Beta's folder is the first one now.
  ASSERT_TRUE(store_->addNewCloudRecord(kAcme, u"Acme", u16(home() / "three" / "Acme"), u"off"));
  ASSERT_TRUE(store_->addNewCloudRecord(kDelta, u"Delta", u"", u"off"));
  EXPECT_EQ(storedPath(kDelta), u16(home() / "one" / "Tessary Files (Delta)"));

  // Beta recorded again goes last in turn, leaving Gamma's folder the first.
  ASSERT_TRUE(store_->addNewCloudRecord(kBeta, u"Beta", u16(home() / "four" / "Beta"), u"off"));
  ASSERT_TRUE(store_->addNewCloudRecord(kEpsilon, u"Epsilon", u"", u"off"));
  EXPECT_EQ(storedPath(kEpsilon), u16(home() / "two" / "Tessary Files (Epsilon)"));
  EXPECT_TRUE(batch.commit());
}

TEST_F(StoreTransactionTest, ACallersTransactionCommitsOnceOrNotAtAll) {
  using Undo = FileSyncDataManager::Transaction::Undo;
  struct Case {
    const char* name;
    Undo innerUndo;
    bool commitInner;
    bool commitOuter;
    bool outerKept;  // the mapping row the outer transaction wrote
    bool innerKept;  // the folder row the inner one wrote
  };
  const Case cases[] = {
      {"both committed", Undo::kWhole, true, true, true, true},
      {"outer dropped", Undo::kWhole, true, false, false, false},
      {"inner dropped", Undo::kWhole, false, true, false, false},
      {"inner taking back its own, committed", Undo::kOwnWrites, true, true, true, true},
      {"inner taking back its own, dropped", Undo::kOwnWrites, false, true, true, false},
      {"outer dropped after an inner taking back its own", Undo::kOwnWrites, true, false, false,
       false},
  };
  const std::vector<std::string> before = signInRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool committed = false;
    {
      FileSyncDataManager::Transaction outer(*store_);
      ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(kAcme, u"Acme", u"me_a", u"on"));
      // An inner transaction on the same thread, as a compound operation called inside holds.
      const auto writeInner = [&] {
        FileSyncDataManager::Transaction inner(*store_, c.innerUndo);
        ASSERT_TRUE(store_->addNewRecordInBucketTable(u"me_a", u"/a"));
        if (c.commitInner) {
          EXPECT_TRUE(inner.commit());
        }
      };
      writeInner();
      // Nothing is committed yet: a second connection still reads the rows of before.
      EXPECT_EQ(signInRows(), before);
      if (c.commitOuter) committed = outer.commit();
    }
    EXPECT_EQ(committed, c.outerKept);
    std::u16string status;
    EXPECT_EQ(store_->getSyncStatusForCloudId(kAcme, status) == StoreRead::kFound, c.outerKept);
    EXPECT_EQ(folderOf("me_a"), c.innerKept ? "/a" : "<none>");
    // What the store keeps of its reads follows the rows that stayed.
    EXPECT_EQ(storedPath(kAcme), c.innerKept ? u"/a" : u"<not found>");
    ASSERT_EQ(RawDb(storeFile())
                  .exec("DELETE FROM user_bucket_mapping WHERE bucket_id='me_a';"
                        "DELETE FROM folders WHERE bucket_id='me_a'"),
              "");
    EXPECT_EQ(signInRows(), before);
  }
}

// A sign-in records its clouds and its public bucket in one transaction; a bucket that cannot be
// set takes back only its own writes, so the clouds stay as their own commit left them.
TEST_F(StoreTransactionTest, ASignInKeepsItsCloudsWhenItsPublicBucketCannotBeSet) {
  using Records = FileSyncDataManager::SignInRecords;
  const std::map<std::u16string, std::u16string> clouds = {{kPublicCloudId, u"Tessary"},
                                                           {kAcme, u"Acme"}};
  const std::string publicBucket = "bucket-1_" + RecordingHost::utf8(kPublicCloudId);
  // The folder row goes after the bucket switch, so refusing it leaves a switch to take back.
  ASSERT_EQ(RawDb(storeFile())
                .exec("CREATE TRIGGER refuse BEFORE INSERT ON folders WHEN NEW.bucket_id = '" +
                      publicBucket + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            "");

  EXPECT_EQ(store_->updateCloudsAndBucketForCurrentUser(clouds, u"bucket-1"),
            Records::kBucketFailed);
  std::u16string bucket;
  ASSERT_EQ(store_->getBucketIdForCloudId(kPublicCloudId, bucket), StoreRead::kFound);
  EXPECT_EQ(bucket, kPlaceholderBucketId);
  EXPECT_EQ(folderOf(publicBucket), "<none>");
  EXPECT_EQ(storedPath(kAcme), u16(home() / "Tessary Files (Acme)"));
  EXPECT_EQ(store_->isCurrentUserKnown(), StoreRead::kFound);

  ASSERT_EQ(RawDb(storeFile()).exec("DROP TRIGGER refuse"), "");
  EXPECT_EQ(store_->updateCloudsAndBucketForCurrentUser(clouds, u"bucket-1"), Records::kRecorded);
  ASSERT_EQ(store_->getBucketIdForCloudId(kPublicCloudId, bucket), StoreRead::kFound);
  EXPECT_EQ(RecordingHost::utf8(bucket), publicBucket);
  EXPECT_EQ(folderOf(publicBucket), (home() / "Tessary Files").string());
  EXPECT_EQ(storedPath(kAcme), u16(home() / "Tessary Files (Acme)"));
}

TEST_F(StoreTransactionTest, AFolderMovedBeforeTheFailureKeepsTheRecordThatFollowedIt) {
  // Another user's folder holds the path of the first new cloud and is moved aside; the second
  // cloud then fails. The move cannot be undone, so its record must say where the folder is now.
  const fs::path taken = home() / "Tessary Files (Acme)";
  fs::create_directories(taken);
  addOtherUser("other", "other@example.com", "type1", "C1", taken);
  refuseFolderRowOf(kBeta);

  EXPECT_FALSE(store_->updateCurrentUserCloudsData({{kAcme, u"Acme"}, {kBeta, u"Beta"}}));
  const fs::path aside = home() / "other@example.com Tessary Files (Acme)";
  EXPECT_TRUE(fs::is_directory(aside));
  EXPECT_EQ(folderOf("other_C1"), aside.string());
}

}  // namespace
}  // namespace filespanel
