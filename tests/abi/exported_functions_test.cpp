// The plug-in as a host sees it: only the three exported functions of the shared library, which
// each test loads afresh, as a host loads it, so that every test meets a fresh controller.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "filespanel/plugin.h"
#include "recording_host.h"
#include "temp_home.h"

#ifndef FILESPANEL_BL_PATH
#error "tests_abi loads the plug-in at run time: define FILESPANEL_BL_PATH as the path of the .so"
#endif

namespace filespanel {
namespace {

using testing::RecordingHost;

HostMessage validRecord(const char16_t* name, const char16_t* data) {
  return testing::hostRecord(name, data);
}

// One load of the plug-in: opened with its own symbols kept local, its three functions resolved
// by name, closed at the end. The controller lives as long as the load.
class PluginLibrary {
 public:
  PluginLibrary() : handle_(dlopen(FILESPANEL_BL_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      error_ = dlerror();
      return;
    }
    initialize = resolve<decltype(initialize)>("initialize");
    processMessage = resolve<decltype(processMessage)>("processMessage");
    finalize = resolve<decltype(finalize)>("finalize");
  }
  ~PluginLibrary() { unload(); }
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }
  // Closes the library; true when it is gone from the process afterwards (a later load then
  // starts from its initial state).
  bool unload() {
    if (handle_ == nullptr) return true;
    dlclose(handle_);
    handle_ = nullptr;
    initialize = nullptr, processMessage = nullptr, finalize = nullptr;
    void* still = dlopen(FILESPANEL_BL_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (still == nullptr) return true;
    dlclose(still);
    return false;
  }

  int32_t (*initialize)(const char16_t*, const HostInterface*) = nullptr;
  RecordingHost::ProcessMessageFn processMessage = nullptr;
  int32_t (*finalize)(const char16_t*) = nullptr;

 private:
  template <typename Fn>
  Fn resolve(const char* name) {
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr && error_.empty()) error_ = std::string("no symbol ") + name;
    return reinterpret_cast<Fn>(symbol);
  }

  void* handle_;
  std::string error_;
};

// The test's home and host outlive the library, whose unloading may still log and close files.
// The threads a test starts are joined in the test, before the library goes.
class ExportedFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override { load(); }
  void TearDown() override { EXPECT_TRUE(library_->unload()) << "the library stayed loaded"; }
  void load() {
    library_.emplace();
    ASSERT_TRUE(library_->loaded()) << library_->error();
    initialize = library_->initialize;
    processMessage = library_->processMessage;
    finalize = library_->finalize;
    host.deliverThrough(processMessage);
  }

  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  std::optional<PluginLibrary> library_;
  decltype(PluginLibrary::initialize) initialize = nullptr;
  RecordingHost::ProcessMessageFn processMessage = nullptr;
  decltype(PluginLibrary::finalize) finalize = nullptr;
};

using ExportedFunctionsConcurrencyTest = ExportedFunctionsTest;

TEST_F(ExportedFunctionsTest, NullArgumentsAreRefusedWithoutLogging) {
  HostInterface table = host.table();
  EXPECT_EQ(initialize(nullptr, &table), 0);
  EXPECT_EQ(initialize(u"<CommandLineArguments/>", nullptr), 0);
  EXPECT_EQ(finalize(nullptr), 0);
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
}

TEST_F(ExportedFunctionsTest, RecordsWithANullTextAreInvalidArguments) {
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

TEST_F(ExportedFunctionsTest, InitializeLogsSubscribesAndReleasesTheHostsReply) {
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

TEST_F(ExportedFunctionsTest, UnknownAndHostileMessagesGetAnEmptyReply) {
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

TEST_F(ExportedFunctionsTest, BeforeInitializeMessagesReachTheControllerSilently) {
  HostMessage record = validRecord(u"Anything", u"<x/>");
  ReleaseStringFn slot = nullptr;
  EXPECT_EQ(std::u16string(processMessage(&record, &slot)), u"");
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
}

TEST_F(ExportedFunctionsTest, UnloadingEndsTheControllerAndTheNextLoadStartsAFreshOne) {
  HostInterface table = host.table();
  std::u16string line = testing::commandLine();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  EXPECT_EQ(host.deliver(u"Anything", u"<x/>").text, u"");
  EXPECT_TRUE(host.hasLogContaining(u"WARN: Anything message is not defined"));

  ASSERT_TRUE(library_->unload()) << "the library stayed loaded";
  host.clear();
  load();
  // Nothing of the first load's initialization is left: the message is dropped without a word.
  EXPECT_EQ(host.deliver(u"Anything", u"<x/>").text, u"");
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
}

// The preference page looks the sync engine up in the installed-product database; what that
// lookup keeps goes with the library (a sanitized run reports anything left behind).
TEST_F(ExportedFunctionsTest, TheProductLookupLeavesNothingBehindWhenTheLibraryGoes) {
  for (int load = 0; load < 2; ++load) {
    if (load > 0) {
      ASSERT_TRUE(library_->unload()) << "the library stayed loaded";
      host.clear();
      this->load();
    }
    HostInterface table = host.table();
    std::u16string line = testing::commandLine();
    ASSERT_EQ(initialize(line.c_str(), &table), 1);
    EXPECT_EQ(host.deliver(u"CreatePrefsView", u"").text, u"Success");
    EXPECT_EQ(host.sentNamed(u"CreatePrefView").size(), 1u);
  }
}

TEST_F(ExportedFunctionsTest, AHostWithoutCallbacksIsNotAnError) {
  HostInterface table = host.table(/*withSend=*/false, /*withLog=*/false);
  std::u16string line = testing::commandLine();
  EXPECT_EQ(initialize(line.c_str(), &table), 1);
  EXPECT_EQ(host.deliver(u"Unknown", u"").text, u"");
  EXPECT_TRUE(host.logs().empty());
  EXPECT_TRUE(host.sent().empty());
  EXPECT_EQ(finalize(u"x"), 0);
}

TEST_F(ExportedFunctionsConcurrencyTest, DeliveriesFromManyThreads) {
  HostInterface table = host.table();
  std::u16string line = testing::commandLine();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this] {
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
