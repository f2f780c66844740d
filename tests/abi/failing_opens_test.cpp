// filesync.db on a disk whose opens fail for a while: the stand-in host, a process of its own,
// loads the plug-in through its exported functions with a shim preloaded that fails the first
// opens of the file with EIO. The user's records must survive that start and be there for the
// next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "child_output.h"
#include "raw_db.h"
#include "temp_home.h"

#if !defined(FILESPANEL_HOST_PATH) || !defined(FILESPANEL_FAILING_OPEN_SHIM)
#error "define FILESPANEL_HOST_PATH and FILESPANEL_FAILING_OPEN_SHIM as the built host and shim"
#endif

namespace filespanel {
namespace {

namespace fs = std::filesystem;

// Initialization, then the container's shutdown, which closes the store.
constexpr const char* kStartAndStop = R"(<script>
  <commandLine><![CDATA[<CommandLineArguments><appletID>FilesPanel_BL</appletID><appletVersion>1.0</appletVersion><appletInstanceID>{0A1B2C3D-0000-4000-8000-000000000001}</appletInstanceID><appletDIR>none</appletDIR><isHighDPI>0</isHighDPI></CommandLineArguments>]]></commandLine>
  <deliver name="ShuttingDown"><![CDATA[]]></deliver>
</script>
)";

// Runs the host on `script` with `failingOpens` opens of filesync.db failing (none: no shim) and
// answers what it printed, standard error included.
std::string runHost(const fs::path& script, int failingOpens) {
  int fds[2];
  if (pipe(fds) != 0) return "<no pipe>";
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    if (failingOpens > 0) {
      setenv("LD_PRELOAD", FILESPANEL_FAILING_OPEN_SHIM, 1);
      setenv("FILESPANEL_FAILING_OPENS", std::to_string(failingOpens).c_str(), 1);
    }
    execl(FILESPANEL_HOST_PATH, FILESPANEL_HOST_PATH, "--library", FILESPANEL_BL_PATH,
          script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  const testing::ChildOutput out = testing::collectChildOutput(fds[0], child);
  if (!out.exitedWithZero())
    return out.text + "<host ended with " + std::to_string(out.status) + ">";
  return out.text;
}

size_t damagedFilesBeside(const fs::path& file) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    count += entry.path().filename().string().rfind("filesync.db.damaged-", 0) == 0 ? 1 : 0;
  }
  return count;
}

TEST(FailingOpens, AStartWhoseOpensFailKeepsEveryRecordForTheNextStart) {
  testing::TempHome home;
  const fs::path script = home.path() / "start-and-stop.xml";
  std::ofstream(script) << kStartAndStop;
  const fs::path store = home.dataHome() / "Quorvin" / "OOBE" / "filesync.db";

  // A first start makes the store; a signed-in user's records go into it.
  const std::string first = runHost(script, 0);
  ASSERT_NE(first.find("Going to create the filesync DB"), std::string::npos) << first;
  {
    testing::RawDb raw(store);
    ASSERT_EQ(raw.exec("INSERT INTO users VALUES ('u1', 'ada@example.com', 'type1');"
                       "INSERT INTO user_bucket_mapping VALUES ('c1', 'u1', 'u1_c1', 'Acme', "
                       "'on', 'no');"
                       "INSERT INTO folders VALUES ('u1_c1', '/home/ada/Tessary Files (Acme)');"),
              "");
  }
  const auto records = [&store] {
    testing::RawDb raw(store, SQLITE_OPEN_READONLY);
    return raw.value("SELECT user_email FROM users") + " | " +
           raw.value(
               "SELECT cloud_name || ' ' || sync_status || ' ' || favorite FROM "
               "user_bucket_mapping") +
           " | " + raw.value("SELECT path FROM folders");
  };
  const std::string before = records();
  ASSERT_EQ(before, "ada@example.com | Acme on no | /home/ada/Tessary Files (Acme)");

  // The opens of this start fail: the store is not used, and nothing of it is touched.
  const std::string failing = runHost(script, 3);
  EXPECT_NE(failing.find("failing-open-shim: EIO"), std::string::npos) << failing;
  EXPECT_NE(failing.find("filesync db exists but could not be opened"), std::string::npos)
      << failing;
  EXPECT_EQ(failing.find("Going to create"), std::string::npos) << failing;
  EXPECT_EQ(records(), before);
  EXPECT_EQ(damagedFilesBeside(store), 0u);

  // The next start opens the same file, records and all.
  const std::string next = runHost(script, 0);
  EXPECT_EQ(next.find("could not be opened"), std::string::npos) << next;
  EXPECT_EQ(next.find("Going to create"), std::string::npos) << next;
  EXPECT_EQ(records(), before);
}

}  // namespace
}  // namespace filespanel
