/*
 * Checks how web addresses and folders are handed to an external opener program. Two plain tests
 * cover the text rules: where the extra query parameters go and which addresses count as absolute
 * URLs. The others start a real process, a script named by FILESPANEL_OPENER that records its
 * arguments, and then read the record to see what arrived. No record means that the script was not
 * run.
 */
#include "foundation/url_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "log_format.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using testing::RecordingHost;
using testing::TempHome;

// Points FILESPANEL_OPENER at a script in the temp home that writes its arguments, each ended by
// a NUL, to a record file, and exits with `status`.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUtilityLogSink(RecordingHost::logCallback());
    installOpener(0);
  }
  void TearDown() override {
    unsetenv("FILESPANEL_OPENER");
    setUtilityLogSink(nullptr);
  }
  // Can be called again within a test to change the exit status, as it overwrites the script. The
  // stream is a temporary that closes at the end of its statement, so the script is complete
  // before it is made executable and named in the environment.
  void installOpener(int status) {
    const fs::path script = home_.path() / "opener.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record().string()
                          << "'\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("FILESPANEL_OPENER", script.c_str(), 1);
  }
  fs::path record() const { return home_.path() / "argv.record"; }
  // Splits the record at its NULs. An argument can hold blanks and line breaks but no NUL, so the
  // pieces are exactly the arguments. With no record file the list is empty.
  std::vector<std::string> recordedArguments() const {
    std::ifstream in(record(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::vector<std::string> arguments;
    std::string all = content.str(), piece;
    for (char c : all) {
      if (c == '\0') {
        arguments.push_back(piece);
        piece.clear();
      } else {
        piece.push_back(c);
      }
    }
    return arguments;
  }

  TempHome home_;
  RecordingHost host_;
};

TEST(UrlOpenerTest, QueryParametersGoAfterTheRightSeparator) {
  struct Case {
    const char* name;
    std::u16string address, expected;
  };
  // The parameters follow '?' if the address has no query, '&' if it has one, and nothing if it
  // already ends in '?'. They go in before the '#', and a '?' behind the '#' does not count as a
  // query.
  const Case cases[] = {
      {"no query", u"https://example.test/page", u"https://example.test/page?mv=product&mv2=hubc"},
      {"with a query", u"https://example.test/p?a=1",
       u"https://example.test/p?a=1&mv=product&mv2=hubc"},
      {"ends in ?", u"https://example.test/p?", u"https://example.test/p?mv=product&mv2=hubc"},
      {"fragment stays last", u"https://example.test/p?a=1#part",
       u"https://example.test/p?a=1&mv=product&mv2=hubc#part"},
      {"question mark only in the fragment", u"https://example.test/p#x?y",
       u"https://example.test/p?mv=product&mv2=hubc#x?y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(addBrowserQueryParameters(c.address), c.expected);
  }
}

TEST(UrlOpenerTest, OnlyAbsoluteUrlsWithASchemeAreAccepted) {
  struct Case {
    const char* name;
    std::u16string address;
    bool accepted;
  };
  // A scheme has to start with a letter and be followed by something after its colon; slashes are
  // not needed, as mailto shows. A blank or line break anywhere refuses the address.
  const Case cases[] = {
      {"https", u"https://example.test/", true},
      {"scheme with plus and dot", u"svn+ssh.x://host/r", true},
      {"mailto", u"mailto:someone@example.test", true},
      {"empty", u"", false},
      {"relative path", u"example.test/page", false},
      {"absolute file path", u"/etc/passwd", false},
      {"leading dash", u"--help", false},
      {"scheme only", u"https:", false},
      {"digit first", u"1http://x", false},
      {"space inside", u"https://example.test/a b", false},
      {"line break inside", u"https://example.test/\nx", false},
      {"leading blank", u" https://example.test/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAbsoluteUrl(c.address), c.accepted);
  }
}

TEST_F(OpenerTest, TheAddressReachesTheOpenerAsOneArgument) {
  // Full of characters a shell would act on: quotes, a semicolon, $( ) and backticks. They must
  // arrive unchanged and in a single argument, with the parameters joined by '&' because the
  // address already has a query.
  const std::u16string address = u"https://example.test/a?q='x\";$(touch%20y)`z`";
  ASSERT_TRUE(openUrlInBrowser(address));
  EXPECT_EQ(recordedArguments(),
            std::vector<std::string>{"https://example.test/a?q='x\";$(touch%20y)`z`&mv=product&"
                                     "mv2=hubc"});
  EXPECT_FALSE(fs::exists(home_.path() / "y"));
}

TEST_F(OpenerTest, ANonUrlIsRefusedWithoutStartingTheOpener) {
  EXPECT_FALSE(openUrlInBrowser(u"--version"));
  EXPECT_FALSE(openUrlInBrowser(u""));
  EXPECT_FALSE(openUrlInBrowser(u"not a url"));
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(OpenerTest, AFolderIsOpenedByItsAbsolutePath) {
  // The name starts with a dash, so passed on as given it would look like an option. The quotes
  // and the line break must survive as well.
  const fs::path folder = home_.path() / "-folder 'with' \"quotes\"\nand line";
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  // The folder is given by its bare name, which resolves only from its parent. The working
  // directory belongs to the whole process, so it is put back before the ASSERT, which would leave
  // the test on failure.
  fs::current_path(home_.path());
  const bool opened = OpenDirectory(standin::fromUtf8(folder.filename().string()));
  fs::current_path(previous);
  ASSERT_TRUE(opened);
  EXPECT_EQ(recordedArguments(), std::vector<std::string>{folder.string()});

  EXPECT_FALSE(OpenDirectory(home_.u16(u"missing")));
  EXPECT_TRUE(host_.hasLogContaining(u"Directory to open not present at location '" +
                                     home_.u16(u"missing") + u"'"));
}

// Two different failures: an opener that runs and exits with 3, reported with its status, and one
// that cannot be started at all. The folder in the second case exists, so the missing opener is
// the only reason to fail.
TEST_F(OpenerTest, AnOpenerThatFailsOrIsMissingIsReported) {
  installOpener(3);
  EXPECT_FALSE(openUrlInBrowser(u"https://example.test/"));
  EXPECT_TRUE(host_.hasLogContaining(u"' failed. Status: 3"));
  setenv("FILESPANEL_OPENER", (home_.path() / "no-such-opener").c_str(), 1);
  EXPECT_FALSE(OpenDirectory(home_.u16()));
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to start the opener '"));
}

}  // namespace
}  // namespace filespanel
