// FolderTest: a ready store in a temp home with a signed-in user, real folder trees written and
// read back byte for byte, fixture rows for other users written straight into filesync.db, a tmpfs
// of the test's own (in a private mount namespace); a process holding a file is FileHolder.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "file_holder.h"
#include "foundation/clock.h"
#include "foundation/log_sink.h"
#include "log_format.h"
#include "store_fixture.h"

namespace filespanel::testing {

namespace fs = std::filesystem;

// Relative path → content for files, "-> target" for links, "<dir>" for folders, "<special>" for
// anything else.
using Tree = std::map<std::string, std::string>;

inline std::u16string u16(const fs::path& path) { return standin::fromUtf8(path.string()); }
inline std::string utf8(const std::u16string& text) { return standin::toDisplayUtf8(text); }

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeTree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& [relative, content] : tree) {
    if (content == "<dir>") {
      fs::create_directories(root / relative);
    } else {
      writeFile(root / relative, content);
    }
  }
}

inline Tree readTree(const fs::path& root) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "<dir>";
    } else if (!it->is_regular_file()) {
      tree[relative] = "<special>";  // reading a FIFO would block
    } else {
      tree[relative] = readFile(it->path());
    }
  }
  return tree;
}

// Byte-for-byte equality of two trees; a difference is shown by name and size, not by content.
inline ::testing::AssertionResult sameTree(const Tree& actual, const Tree& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const auto& [name, content] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      failure << "missing " << name << "; ";
    } else if (found->second != content) {
      failure << "differs " << name << " (" << found->second.size() << " bytes, expected "
              << content.size() << "); ";
    }
  }
  for (const auto& entry : actual) {
    if (!expected.count(entry.first)) failure << "extra " << entry.first << "; ";
  }
  return failure;
}

// A tree with a nested folder, an empty folder, a larger file and a link.
inline Tree sampleTree(const std::string& tag) {
  return {{"a.txt", "alpha " + tag},
          {"docs", "<dir>"},
          {"docs/deep", "<dir>"},
          {"docs/b.bin", std::string("\0\x01\xff", 3) + tag},
          {"docs/deep/c.txt", std::string(70000, 'c') + tag},
          {"empty", "<dir>"}};
}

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
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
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

  // Mounts a tmpfs of `size` at `where` (created), in a mount namespace of this test's process so
  // nothing outlives it. False when the system refuses; the test then skips.
  bool mountTmpfs(const fs::path& where, const std::string& size) {
    fs::create_directories(where);
    if (!privateNamespace_) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        refusal_ = strerror(errno);
        return false;
      }
      privateNamespace_ = true;
    }
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      refusal_ = strerror(errno);
      return false;
    }
    mounts_.push_back(where);
    return true;
  }
  const std::string& mountRefusal() const { return refusal_; }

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
    store_->getSyncFolderPathForCloudId(cloudId, path);
    return path;
  }

  std::unique_ptr<FileSyncDataManager> store_;

 private:
  std::mutex sleepsMutex_;
  std::vector<Milliseconds> sleeps_;
  bool privateNamespace_ = false;
  std::vector<fs::path> mounts_;
  std::vector<fs::path> elsewhere_;
  std::string refusal_;
};

}  // namespace filespanel::testing
