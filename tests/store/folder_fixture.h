// FolderTest: a ready store in a temp home with a signed-in user, real folder trees written and
// read back byte for byte (folder_trees.h), fixture rows for other users written straight into
// filesync.db, a tmpfs of the test's own (private_mounts.h); a process holding a file is
// FileHolder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "file_holder.h"
#include "folder_trees.h"
#include "foundation/clock.h"
#include "foundation/log_sink.h"
#include "private_mounts.h"
#include "store_fixture.h"

namespace filespanel::testing {

class FolderTest : public StoreTest {
 protected:
  static constexpr const char16_t* kAcme = u"5C2A8A0E-0000-4000-8000-00000000ACE1";
  static constexpr const char16_t* kBeta = u"5C2A8A0E-0000-4000-8000-00000000BE7A";

  void SetUp() override {
    setUtilityLogSink(RecordingHost::logCallback());
    // Renames wait 500 ms before their retry; the hook notes the wait instead of sleeping.
    Clock::setSleepHookForTesting([this](Milliseconds nominal) {
      std::lock_guard<std::mutex> hold(sleepsMutex_);
      sleeps_.push_back(nominal);
    });
    store_ = makeStore();
    ASSERT_TRUE(store_->initDatabase());
    store_->setCurrentUser(u"me@example.com", u"me", u"type1");
  }
  void TearDown() override {
    mounts_.unmountAll();
    std::error_code ignored;
    for (const fs::path& folder : elsewhere_) fs::remove_all(folder, ignored);
    Clock::setSleepHookForTesting(nullptr);
    setUtilityLogSink(nullptr);
  }

  fs::path home() const { return home_.path(); }
  std::vector<Milliseconds> sleeps() {
    std::lock_guard<std::mutex> hold(sleepsMutex_);
    return sleeps_;
  }

  // Mounts a tmpfs of `size` at `where`; false when the system refuses, and the test then skips.
  bool mountTmpfs(const fs::path& where, const std::string& size) {
    return mounts_.mountTmpfs(where, size);
  }
  const std::string& mountRefusal() const { return mounts_.refusal(); }

  // A folder on another file system than the home, where a move must copy: a tmpfs mounted at
  // `where` when the system allows it, else a fresh folder on the shared-memory file system when
  // that is another one. Empty when neither is to be had.
  fs::path secondFileSystem(const fs::path& where) {
    if (mountTmpfs(where, "8m")) return where;
    struct stat homeInfo {
    }, shmInfo{};
    std::string pattern = "/dev/shm/filespanel-test-XXXXXX";
    if (stat(home_.path().c_str(), &homeInfo) != 0 || stat("/dev/shm", &shmInfo) != 0 ||
        homeInfo.st_dev == shmInfo.st_dev || mkdtemp(pattern.data()) == nullptr) {
      return {};
    }
    elsewhere_.push_back(pattern);
    return pattern;
  }

  // A cloud of the current user with its folder row.
  void addCloud(const std::u16string& cloudId, const std::u16string& name, const fs::path& folder) {
    const std::u16string bucket = u"me_" + cloudId;
    ASSERT_TRUE(store_->addNewRecordInUserBucketMappingTable(cloudId, name, bucket, u"off"));
    ASSERT_TRUE(store_->addNewRecordInBucketTable(bucket, u16(folder)));
  }

  // Another user of this machine, with one cloud whose folder is `folder`.
  void addOtherUser(const std::string& userId, const std::string& email,
                    const std::string& accountType, const std::string& cloudId,
                    const fs::path& folder) {
    RawDb raw(storeFile());
    const std::string bucket = userId + "_" + cloudId;
    ASSERT_EQ(
        raw.exec("INSERT INTO users VALUES ('" + userId + "', '" + email + "', '" + accountType +
                 "');"
                 "INSERT INTO user_bucket_mapping (cloud_id, user_id, bucket_id, cloud_name) "
                 "VALUES ('" +
                 cloudId + "', '" + userId + "', '" + bucket +
                 "', 'Other');"
                 "INSERT INTO folders VALUES ('" +
                 bucket + "', '" + folder.string() + "');"),
        "");
  }
  std::string folderOf(const std::string& bucket) {
    RawDb raw(storeFile());
    return raw.value("SELECT path FROM folders WHERE bucket_id='" + bucket + "'");
  }
  std::u16string storedPath(const std::u16string& cloudId) {
    std::u16string path;
    if (store_->getSyncFolderPathForCloudId(cloudId, path) != StoreRead::kFound) {
      return u"<not found>";
    }
    return path;
  }

  std::unique_ptr<FileSyncDataManager> store_;

 private:
  std::mutex sleepsMutex_;
  std::vector<Milliseconds> sleeps_;
  PrivateMounts mounts_;
  std::vector<fs::path> elsewhere_;
};

}  // namespace filespanel::testing
