// A filesync.db without write permission. The tests run as root in CI, which ignores permission
// bits, so the store runs in a forked child that has given up root for "nobody".
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "child_output.h"
#include "store/file_sync_schema.h"
#include "store_fixture.h"

namespace filespanel {
namespace {

using testing::RawDb;
using testing::StoreTest;
namespace fs = std::filesystem;

// Runs `body` in a child process without root rights and returns what it wrote, or a text that
// starts with "child:" when the child could not run.
std::string runUnprivileged(const fs::path& home, const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "child: no pipe";
  passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && nobody == nullptr) return "child: no user nobody";
  if (geteuid() == 0) {
    // Let "nobody" reach and write the store's folder; everything else stays root's.
    for (fs::path p = home; !p.empty() && p != p.root_path(); p = p.parent_path()) {
      chmod(p.c_str(), 0755);
    }
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
      if (chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "child: chown";
    }
  }
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(3);
    std::string out = body();
    ssize_t written = write(fds[1], out.data(), out.size());
    _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 4);
  }
  close(fds[1]);
  const testing::ChildOutput out = testing::collectChildOutput(fds[0], child);
  if (!out.exitedWithZero()) return "child: exit " + std::to_string(WEXITSTATUS(out.status));
  return out.text;
}

void writeStore(const fs::path& file, const std::string& version) {
  RawDb raw(file);
  for (const std::string& statement : freshSchemaStatements()) ASSERT_EQ(raw.exec(statement), "");
  ASSERT_EQ(raw.exec("UPDATE global_data SET value=" + version +
                     " WHERE key='schema_version';"
                     "INSERT INTO user_bucket_mapping (cloud_id, user_id, bucket_id, cloud_name) "
                     "VALUES ('c1', 'u1', 'u1_c1', 'Acme');"),
            "");
}

TEST_F(StoreTest, ReadOnlyCurrentFileIsReadButRefusesWrites) {
  writeStore(storeFile(), "6");
  chmod(storeFile().c_str(), 0444);
  std::string out = runUnprivileged(home_.path(), [&] {
    auto store = makeStore();
    std::string result = store->initDatabase() ? "ready" : "unready";
    store->setCurrentUser(u"", u"u1", u"");
    std::u16string name;
    result += store->getCloudNameForCloudId(u"c1", name) == StoreRead::kFound && name == u"Acme"
                  ? " read"
                  : " noread";
    result += store->setCloudNameForCloudId(u"c1", u"Changed") ? " wrote" : " refused";
    result += logged(u"Attempt to write a readonly database") ? " logged" : " silent";
    return result;
  });
  EXPECT_EQ(out, "ready read refused logged");
  RawDb raw(storeFile(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(raw.value("SELECT cloud_name FROM user_bucket_mapping"), "Acme");
}

// Access denied can pass (the owner may give the right back), so the file is never replaced for
// it: each start stays unready, and the first start that may write migrates it with its rows.
TEST_F(StoreTest, ReadOnlyOlderFileThatCannotMigrateIsKeptUntilItMayBeWritten) {
  // A version-5 file: the step to 6 renames its tables, which a read-only file refuses.
  writeStore(storeFile(), "5");
  {
    RawDb raw(storeFile());
    ASSERT_EQ(raw.exec("ALTER TABLE folders RENAME TO bucket_path_mapping;"
                       "ALTER TABLE user_bucket_mapping RENAME TO folders;"),
              "");
  }
  chmod(storeFile().c_str(), 0444);
  std::string out = runUnprivileged(home_.path(), [&] {
    std::string result;
    for (int start = 0; start < 2; ++start) {
      auto store = makeStore();
      result += store->initDatabase() ? "ready " : "unready ";
    }
    for (const auto& event : events()) result += event + " ";
    return result;
  });
  EXPECT_EQ(out,
            "unready unready HUBC_FILES_SYNC_ERROR Error_Code=SQLITE_READONLY "
            "HUBC_FILES_SYNC_ERROR Error_Code=SQLITE_READONLY ");
  {
    RawDb raw(storeFile(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "5");
    EXPECT_EQ(raw.value("SELECT cloud_name FROM folders"), "Acme");
  }
  chmod(storeFile().c_str(), 0644);
  out = runUnprivileged(home_.path(), [&] {
    auto store = makeStore();
    return std::string(store->initDatabase() ? "ready" : "unready");
  });
  EXPECT_EQ(out, "ready");
  RawDb raw(storeFile());
  EXPECT_EQ(raw.value("SELECT value FROM global_data WHERE key='schema_version'"), "6");
  EXPECT_EQ(raw.value("SELECT cloud_name FROM user_bucket_mapping"), "Acme");
}

}  // namespace
}  // namespace filespanel
