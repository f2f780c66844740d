// The live host's line commands reach the plug-in as the messages they name, from the peer they
// name, with inline data or a file's; a wrong command is refused with a reason and sends nothing.
#include "control_commands.h"

#include <fstream>

#include "live_host_fixture.h"

namespace filespanel::livehost {
namespace {

// The rows run one after another against the same host, so each is judged only by the events
// recorded after it began.
TEST_F(LiveHostTest, LineCommandsSendWhatTheyNameOrSayWhyNot) {
  auto host = start();
  // Lets the start-up traffic finish first; otherwise its deliveries could be counted against the
  // first row.
  ASSERT_TRUE(host->waitIdle(kSettle));
  const std::filesystem::path dataFile = home.path() / "click.xml";
  std::ofstream(dataFile) << "<data><action>fromFile</action></data>";
  struct Row {
    std::string line;
    bool ok;
    // When this is nullptr the loop stops after checking that nothing was delivered, and source
    // and data are not read.
    const char16_t* delivered;  // the message the plug-in receives, or nullptr for none
    const char16_t* source;
    const char16_t* data;
  };
  // The data of a click can be inline XML or a file path: the second row must deliver the content
  // of click.xml, and a path to a missing file is refused. Success does not imply a message:
  // "engine quota 4096" and the comment line are accepted and deliver nothing.
  const Row rows[] = {
      {"click HandleMessagesFromUI <data><action>x</action></data>", true, u"HandleMessagesFromUI",
       u"FilesPanel_UI", u"<data><action>x</action></data>"},
      {"click OtherClick " + dataFile.string(), true, u"OtherClick", u"FilesPanel_UI",
       u"<data><action>fromFile</action></data>"},
      {"container canSelfUpdate", true, u"canSelfUpdate", u"K7Container_BL", u""},
      {"product HomePanel_BL hubc.files.getCloudsListRequest <request/>", true,
       u"hubc.files.getCloudsListRequest", u"HomePanel_BL", u"<request/>"},
      {"ui quit", true, u"OnUIQuit", u"FilesPanel_UI", u""},
      {"click Nothing " + (home.path() / "missing.xml").string(), false, nullptr, nullptr, nullptr},
      {"choose /tmp/somewhere", false, nullptr, nullptr, nullptr},
      {"alert ok", false, nullptr, nullptr, nullptr},
      {"signin", false, nullptr, nullptr, nullptr},
      {"panel hidden maybe", false, nullptr, nullptr, nullptr},
      {"engine quota 4096", true, nullptr, nullptr, nullptr},
      {"engine quota lots", false, nullptr, nullptr, nullptr},
      {"engine quota -1", false, nullptr, nullptr, nullptr},
      {"frobnicate", false, nullptr, nullptr, nullptr},
      {"# a comment", true, nullptr, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Marks the end of the log before the command runs, so that since(before) returns just this
    // row's events.
    const uint64_t before = host->events().lastSequence();
    const CommandOutcome outcome = runCommand(*host, row.line);
    EXPECT_EQ(outcome.ok, row.ok) << outcome.text;
    EXPECT_FALSE(outcome.quit);
    // Waiting before the events are read matters most for the refused rows, where a late delivery
    // would otherwise go unnoticed.
    ASSERT_TRUE(host->waitIdle(kSettle));
    std::vector<HostEvent> deliveries;
    for (const HostEvent& e : host->events().since(before)) {
      if (e.category == "delivery") deliveries.push_back(e);
    }
    if (row.delivered == nullptr) {
      EXPECT_TRUE(deliveries.empty());
      continue;
    }
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].name, row.delivered);
    EXPECT_EQ(deliveries[0].source, row.source);
    EXPECT_EQ(deliveries[0].data, row.data);
  }
  EXPECT_TRUE(runCommand(*host, "quit").quit);
}

}  // namespace
}  // namespace filespanel::livehost
