/*
 * Exercises the client that asks the host where the local configuration file is, reads that file
 * and answers lookups from it. A test prepares the host's reply, and usually a file in a temporary
 * home, then calls loadLocalConfig, which sends the request, takes the path from the reply's
 * output element and parses the file there. After that, getConfigValue looks up an entry by
 * namespace and name and gives an empty string for what it does not find. Failures come in two
 * kinds: a reply without a usable path is silent, while a file that cannot be loaded also leaves a
 * log line.
 */
#include "host/local_config_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "foundation/log_sink.h"
#include "payload_outline.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;
using testing::RecordingHost;
using testing::TempHome;

class LocalConfigClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = host_.table();
    callbacks_.store(table_);
    // Routes log lines to the recording host, which is what lets the tests check both that a line
    // was written and that none was.
    setUtilityLogSink(table_.log);
  }
  void TearDown() override { setUtilityLogSink(nullptr); }

  // The stream is a temporary, destroyed at the end of its statement, so the content is flushed
  // and the file closed before the path is returned. Binary mode keeps the bytes as given.
  std::filesystem::path write(const std::string& name, const std::string& content) {
    std::filesystem::path path = home_.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Only the file name of the path is used to build the reply, so the file has to lie directly in
  // the temporary home.
  void answerPath(const std::filesystem::path& path) {
    host_.reply(u"K7Prefs_CoreExt", u"GetLocalConfigXmlPath",
                u"<prefs><output>" + home_.u16(path.filename()) + u"</output></prefs>");
  }

  TempHome home_;
  RecordingHost host_;
  HostInterface table_{};
  HostCallbacks callbacks_;
  // The client keeps to the address of callbacks_, which must therefore be declared before it: it
  // is then built earlier and destroyed later.
  LocalConfigClient client_{&callbacks_, u"FilesPanel_BL", u"2.5", u"inst-7"};
};

// requestLocalConfigPath hands over the reply as it came, with the output element still around it.
// Taking the path out is left to loadLocalConfig.
TEST_F(LocalConfigClientTest, AsksForThePathWithItsOwnIdentity) {
  host_.reply(u"K7Prefs_CoreExt", u"GetLocalConfigXmlPath", u"<output>x</output>");
  std::u16string reply;
  ASSERT_TRUE(client_.requestLocalConfigPath(reply));
  EXPECT_EQ(reply, u"<output>x</output>");
  auto sent = host_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, u"Applet");
  EXPECT_EQ(sent[0].targetId, u"K7Prefs_CoreExt");
  EXPECT_EQ(sent[0].targetVersion, u"1.0");
  EXPECT_EQ(sent[0].sourceId, u"FilesPanel_BL");
  EXPECT_EQ(sent[0].sourceVersion, u"2.5");
  EXPECT_EQ(sent[0].sourceInstanceId, u"inst-7");
  EXPECT_EQ(sent[0].flag1, 0);
  EXPECT_EQ(sent[0].name, u"GetLocalConfigXmlPath");
  auto parsed = parsePayload(sent[0].data);
  EXPECT_EQ(parsed.rootName, u"k7prefs");
  EXPECT_EQ(parsed.rows, (Outline{{u"appID", u"hubc.panel.files"}}));
}

TEST_F(LocalConfigClientTest, LoadsNamedNamespacesFirstValueWinsEntitiesKept) {
  answerPath(write("config.xml", R"(<?xml version="1.0"?>
<K7Config>
  <other><namespace name="hubc.panel.files"><e name="Stray">outside config</e></namespace></other>
  <config>
    <namespace name="hubc.panel.files">
      <entry name="UpgradeStorageUrl">https://store.example/upgrade?a=1&amp;b=2</entry>
      <entry name="Twice">first</entry>
      <entry name="Twice">second</entry>
      <entry name="Empty"></entry>
      <entry>no name</entry>
    </namespace>
    <namespace><entry name="Orphan">from a nameless namespace</entry></namespace>
    <namespace name="empty"/>
    <namespace name="hubc.panel.files"><entry name="Later">shared map</entry>
      <entry name="Twice">third</entry></namespace>
    <namespace name="hubc.other"><entry name="Twice">elsewhere</entry></namespace>
  </config>
</K7Config>)"));
  // Everything below reads what this call stored, so the test stops here if loading fails.
  ASSERT_TRUE(client_.loadLocalConfig());
  const char16_t* space = u"hubc.panel.files";
  // Values keep their entities as written in the file: the result contains "&amp;", not a plain
  // "&", and a caller that needs the real URL has to unescape it.
  EXPECT_EQ(client_.getConfigValue(space, u"UpgradeStorageUrl"),
            u"https://store.example/upgrade?a=1&amp;b=2");
  // Twice occurs three times under this namespace name, as first, second and third, the last in a
  // separate block. Blocks with the same name share one map, and a later entry does not replace an
  // earlier one.
  EXPECT_EQ(client_.getConfigValue(space, u"Twice"), u"first");
  EXPECT_EQ(client_.getConfigValue(space, u"Later"), u"shared map");
  // An entry without a name attribute is kept under the empty name. A namespace without a name is
  // skipped instead, which is why Orphan cannot be found below.
  EXPECT_EQ(client_.getConfigValue(space, u""), u"no name");
  // An entry that is present but empty and one that is missing give the same answer, so a caller
  // cannot tell them apart.
  EXPECT_EQ(client_.getConfigValue(space, u"Empty"), u"");
  EXPECT_EQ(client_.getConfigValue(space, u"Missing"), u"");
  // Stray sits in a namespace of the right name, but under other instead of config, so it is not
  // read.
  EXPECT_EQ(client_.getConfigValue(space, u"Stray"), u"");
  EXPECT_EQ(client_.getConfigValue(u"hubc.other", u"Twice"), u"elsewhere");
  EXPECT_EQ(client_.getConfigValue(u"", u"Orphan"), u"");
  EXPECT_EQ(client_.getConfigValue(u"absent", u"Twice"), u"");
}

TEST_F(LocalConfigClientTest, NoUsablePathLeavesTheConfigurationEmptyWithoutLogging) {
  // nullopt means that the host gives no answer at all, as distinct from the empty string in the
  // next row.
  const std::pair<const char*, std::optional<std::u16string>> replies[] = {
      {"no answer", std::nullopt},
      {"empty", u""},
      {"not XML", u"<output>half"},
      {"no output element", u"<prefs><path>x</path></prefs>"},
      {"empty output", u"<prefs><output></output></prefs>"},
  };
  for (const auto& [label, reply] : replies) {
    SCOPED_TRACE(label);
    // The init-capture copies the reply into the lambda; a structured binding cannot be captured
    // by its plain name before C++20.
    host_.setResponder([reply = reply](const testing::RecordedMessage&) { return reply; });
    LocalConfigClient client(&callbacks_, u"FilesPanel_BL", u"2.5", u"inst-7");
    EXPECT_FALSE(client.loadLocalConfig());
    EXPECT_EQ(client.getConfigValue(u"hubc.panel.files", u"UpgradeStorageUrl"), u"");
  }
  // The host is not cleared between the rows, so this one check covers the whole loop.
  EXPECT_TRUE(host_.logs().empty());
}

std::string validConfig() {
  return R"(<K7Config><config><namespace name="hubc.panel.files"><entry name="UpgradeStorageUrl">)"
         R"(https://x</entry></namespace></config></K7Config>)";
}

TEST_F(LocalConfigClientTest, BadOrHostileFilesLeaveTheConfigurationEmptyWithTheParsersLine) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  files.emplace_back("missing", home_.path() / "missing.xml");
  files.emplace_back("not XML", write("garbage.xml", "this is <not xml"));
  files.emplace_back("two roots", write("roots.xml", validConfig() + "<K7Config/>"));
  std::filesystem::create_directory(home_.path() / "folder.xml");
  files.emplace_back("a folder", home_.path() / "folder.xml");
  std::filesystem::path fifo = home_.path() / "fifo.xml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // opening it to read would block forever
  files.emplace_back("a FIFO", fifo);
  // A valid configuration padded beyond 16 MiB with a comment.
  std::string huge = validConfig();
  // Inserts the comment just before the 11 characters of the closing tag, so the document stays
  // well-formed and 17 MiB of padding is its only oddity.
  huge.insert(huge.size() - std::string("</K7Config>").size(),
              "<!--" + std::string(17 * 1024 * 1024, 'x') + "-->");
  files.emplace_back("huge", write("huge.xml", huge));
  std::string deep;
  // The 300 opening tags are matched by 300 closing ones, so the file is well-formed and differs
  // in its depth.
  for (int i = 0; i < 300; ++i) deep += "<d>";
  deep += validConfig();
  for (int i = 0; i < 300; ++i) deep += "</d>";
  files.emplace_back("deeply nested", write("deep.xml", deep));
  // Entity a is ten characters long, and each later one is ten references to the one before: b
  // expands to 100 characters, and j, the last, to ten billion, from a file of well under a
  // kilobyte of declarations.
  std::string laughs = "<!DOCTYPE K7Config [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY " + std::string(1, 'a' + i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&" + std::string(1, 'a' + i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>" + validConfig();
  // Puts a reference to j in place of the nine characters of the URL. Without it the entities
  // would be declared but not used.
  laughs.replace(laughs.find("https://x"), 9, "&j;");
  files.emplace_back("entity-heavy", write("laughs.xml", laughs));
  if (geteuid() != 0) {  // root reads files whatever their mode
    std::filesystem::path locked = write("locked.xml", validConfig());
    chmod(locked.c_str(), 0);
    files.emplace_back("unreadable", locked);
  }

  for (const auto& [label, path] : files) {
    SCOPED_TRACE(label);
    host_.clear();
    host_.reply(u"K7Prefs_CoreExt", u"GetLocalConfigXmlPath",
                u"<prefs><output>" + home_.u16(path.filename()) + u"</output></prefs>");
    // A new client for each file, so that a value loaded earlier could not hide a failure or cause
    // one.
    LocalConfigClient client(&callbacks_, u"FilesPanel_BL", u"2.5", u"inst-7");
    EXPECT_FALSE(client.loadLocalConfig());
    EXPECT_EQ(client.getConfigValue(u"hubc.panel.files", u"UpgradeStorageUrl"), u"");
    // The line has to contain this file's own name, which ties it to the current row.
    EXPECT_TRUE(host_.hasLogContaining(u"Failed to load xml " + home_.u16(path.filename())));
  }

  // The same configuration, plain, loads: the refusals above come from the hostile parts.
  host_.reply(u"K7Prefs_CoreExt", u"GetLocalConfigXmlPath",
              u"<prefs><output>" + home_.u16("plain.xml") + u"</output></prefs>");
  write("plain.xml", validConfig());
  EXPECT_TRUE(client_.loadLocalConfig());
  EXPECT_EQ(client_.getConfigValue(u"hubc.panel.files", u"UpgradeStorageUrl"), u"https://x");
}

}  // namespace
}  // namespace filespanel
