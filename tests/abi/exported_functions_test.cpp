// The plug-in as a host sees it: only the three exported functions of the shared library.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "filespanel/plugin.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

HostMessage validRecord(const char16_t* name, const char16_t* data) {
  return testing::hostRecord(name, data);
}

TEST(ExportedFunctionsTest, NullArgumentsAreRefusedWithoutLogging) {
  RecordingHost host;
  HostInterface table = host.table();
  EXPECT_EQ(initialize(nullptr, &table), 0);
  EXPECT_EQ(initialize(u"<CommandLineArguments/>", nullptr), 0);
  EXPECT_EQ(finalize(nullptr), 0);
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
}

TEST(ExportedFunctionsTest, RecordsWithANullTextAreInvalidArguments) {
  RecordingHost host;
  ReleaseStringFn slot = reinterpret_cast<ReleaseStringFn>(0x1);
  EXPECT_EQ(std::u16string(processMessage(nullptr, &slot)), u"InvalidArguments");
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(std::u16string(processMessage(nullptr, nullptr)), u"InvalidArguments");

  const char16_t* HostMessage::*fields[] = {&HostMessage::kind,
                                            &HostMessage::targetId,
                                            &HostMessage::targetVersion,
                                            &HostMessage::targetInstanceId,
                                            &HostMessage::sourceId,
                                            &HostMessage::sourceVersion,
                                            &HostMessage::sourceInstanceId,
                                            &HostMessage::name,
                                            &HostMessage::data};
  for (auto field : fields) {
    HostMessage record = validRecord(u"X", u"");
    record.*field = nullptr;
    slot = reinterpret_cast<ReleaseStringFn>(0x1);
    EXPECT_EQ(std::u16string(processMessage(&record, &slot)), u"InvalidArguments");
    EXPECT_EQ(slot, nullptr);
  }
  // A null auxText is not an error: it reads as empty.
  HostMessage record = validRecord(u"X", u"");
  record.auxText = nullptr;
  EXPECT_EQ(std::u16string(processMessage(&record, &slot)), u"");
  EXPECT_TRUE(host.logs().empty());  // no log sink before initialize
}

TEST(ExportedFunctionsTest, InitializeLogsSubscribesAndReleasesTheHostsReply) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  host.reply(u"", u"HUBC.CmdCntr.registerMsg", u"ok", /*withRelease=*/true);
  HostInterface table = host.table();
  std::u16string line = testing::commandLine(u"FilesPanel_BL", u"1.0", u"inst");
  EXPECT_EQ(initialize(line.c_str(), &table), 1);

  auto logs = host.logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs[0].level, 30);
  EXPECT_EQ(logs[0].component, u"FileAppsUI");
  EXPECT_EQ(logs[0].tag, u"");
  EXPECT_EQ(logs[0].line, u"Initialize called: " + line);
  EXPECT_TRUE(host.hasLogContaining(u"Files panel initialize"));

  auto subscription = host.sentNamed(u"HUBC.CmdCntr.registerMsg");
  ASSERT_EQ(subscription.size(), 1u);
  EXPECT_EQ(subscription[0].kind, u"CmdCtr");
  EXPECT_EQ(subscription[0].sourceInstanceId, u"inst");
  EXPECT_EQ(host.repliesReleased(), 1);
  EXPECT_EQ(finalize(u"FilesPanel_BL"), 0);
}

TEST(ExportedFunctionsTest, UnknownAndHostileMessagesGetAnEmptyReply) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  HostInterface table = host.table();
  std::u16string line = testing::commandLine();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);

  std::u16string huge(10 * 1024 * 1024, u'<');
  std::u16string deep;
  for (int i = 0; i < 100000; ++i) deep += u"<a>";
  const std::u16string names[] = {u"NoSuchMessage", u"sync.out.notify.job.fileprogress", u"init",
                                  std::u16string(1, char16_t(0xD800)) + u"broken", u""};
  for (const auto& name : names) {
    for (const std::u16string* data : {&huge, &deep}) {
      HostMessage record = validRecord(name.c_str(), data->c_str());
      ReleaseStringFn slot = nullptr;
      const char16_t* reply = processMessage(&record, &slot);
      EXPECT_EQ(std::u16string(reply), u"");
      EXPECT_EQ(slot, nullptr);
    }
  }
  EXPECT_TRUE(host.hasLogContaining(u"WARN: NoSuchMessage message is not defined"));
}

TEST(ExportedFunctionsTest, BeforeInitializeMessagesReachTheControllerSilently) {
  RecordingHost host;
  HostMessage record = validRecord(u"Anything", u"<x/>");
  ReleaseStringFn slot = nullptr;
  EXPECT_EQ(std::u16string(processMessage(&record, &slot)), u"");
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
}

TEST(ExportedFunctionsTest, AHostWithoutCallbacksIsNotAnError) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  HostInterface table = host.table(/*withSend=*/false, /*withLog=*/false);
  std::u16string line = testing::commandLine();
  EXPECT_EQ(initialize(line.c_str(), &table), 1);
  EXPECT_EQ(host.deliver(u"Unknown", u"").text, u"");
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
  EXPECT_EQ(finalize(u"x"), 0);
}

TEST(ExportedFunctionsConcurrencyTest, DeliveriesFromManyThreads) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  HostInterface table = host.table();
  std::u16string line = testing::commandLine();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&host] {
      for (int i = 0; i < 300; ++i) host.deliver(u"sync.out.notify.job.fileprogress", u"<m/>");
    });
  }
  for (auto& thread : threads) thread.join();
  size_t warnings = 0;
  for (const auto& entry : host.logs()) {
    if (entry.line == u"WARN: sync.out.notify.job.fileprogress message is not defined") {
      ++warnings;
    }
  }
  EXPECT_EQ(warnings, 8u * 300u);
}

}  // namespace
}  // namespace filespanel
