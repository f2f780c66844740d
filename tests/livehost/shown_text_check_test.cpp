// The check of the texts shown to a person, on the texts the panel sent before they were filled
// whole, and on what it may send.
#include "shown_text_check.h"

#include <gtest/gtest.h>

#include "live_host_fixture.h"
#include "log_format.h"

namespace filespanel::livehost {
namespace {

TEST(ShownTextCheck, FindsUnfilledMarkersBareHashesAndOneInThePlural) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"Syncing @#<filesSynced>@# of @#<totalFiles>@# files", "an unfilled marker"},
      {u"Your files will be moved from @#<location>@# to the new location.", "an unfilled marker"},
      {u"# files could not sync", "a bare \"#\""},
      {u"Syncing # of 9 files", "a bare \"#\""},
      {u"Added (#).", "a bare \"#\""},
      {u"about 1 minutes left", "the plural \"1 minutes\""},
      {u"about 1 seconds left", "the plural \"1 seconds\""},
      {u"Syncing 0 of 1 files", "the plural \"1 files\""},
      {u"1 items were added", "the plural \"1 items\""},
      {u"Syncing 0 of 1 file, about 1 minute left", ""},
      {u"11 files were added", ""},
      {u"0.1 hours", ""},
      {u"report #1.txt is open in another program.", ""},
      {u"https://example.test/help#files", ""},
      {u"1 filesystem", ""},
      {u"", ""},
  };
  for (const auto& [text, fault] : cases) {
    EXPECT_EQ(wrongInText(text), fault) << standin::toDisplayUtf8(text);
  }
}

TEST(ShownTextCheck, ReadsTheTextsAPersonSeesAndNotTheContextsThatTravelBack) {
  HostEvent tray;
  tray.category = "tray";
  tray.name = u"ShowTrayNotification";
  tray.data =
      u"<TrayNotificationData><message># files could not sync</message>"
      u"<context><clickAction><path>/a/@#x@#</path></clickAction></context>"
      u"</TrayNotificationData>";
  const std::vector<std::string> wrong = wrongShownTexts(tray);
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0], "tray ShowTrayNotification: a bare \"#\" in \"# files could not sync\"");

  HostEvent list;
  list.category = "alertList";
  list.name = u"ShowAlertWithList";
  list.data = u"<AlertWithList><item heading=\"a about 1 minutes left\"/></AlertWithList>";
  EXPECT_EQ(wrongShownTexts(list).size(), 1u);

  // What the plug-in was sent, or sent to the engine, is not shown to anyone.
  HostEvent delivery = tray;
  delivery.category = "delivery";
  EXPECT_TRUE(wrongShownTexts(delivery).empty());
  HostEvent garbled = tray;
  garbled.data = u"not xml @#<name>@#";
  EXPECT_EQ(wrongShownTexts(garbled).size(), 1u);
}

using ShownTextsOfTheLiveHost = LiveHostTest;

// The live host checks every event it is asked to show, as it logs it, and keeps what failed.
TEST_F(ShownTextsOfTheLiveHost, EveryShownEventIsCheckedAsItIsLogged) {
  auto host = start();
  HostEvent shown;
  shown.category = "statusBar";
  shown.name = u"ShowStatusBar";
  shown.data = u"<StatusBar><message>Syncing 3 of 9 files</message></StatusBar>";
  host->events().append(shown);
  EXPECT_TRUE(host->wrongTexts().empty());
  shown.data = u"<StatusBar><progress>about 1 minutes left</progress></StatusBar>";
  host->events().append(shown);
  ASSERT_EQ(host->wrongTexts().size(), 1u);
  EXPECT_NE(host->wrongTexts()[0].find("\"1 minutes\""), std::string::npos);
}

}  // namespace
}  // namespace filespanel::livehost
