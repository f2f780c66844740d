// The live host with the engine that drives Syncthing: two real daemons on loopback, this
// device's and the cloud device's, each with a home of its own under the test's temporary home.
// Each test signs a user in and watches files cross between the sync folder and the cloud's
// folder, and what the panel shows meanwhile.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "../livehost/live_host_fixture.h"
#include "panel_view.h"
#include "syncthing_engine.h"

namespace filespanel::livehost {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kCross = std::chrono::seconds(60);  // generous: the suite may run on one core

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(missing)");
}

// Written under another name and renamed, so no daemon sees half a file.
void writeFile(const fs::path& path, const std::string& text) {
  const fs::path partial = path.parent_path() / ("." + path.filename().string() + ".partial");
  std::ofstream(partial, std::ios::binary) << text;
  fs::rename(partial, path);
}

bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds timeout = kCross) {
  const auto deadline = Clock::now() + timeout;
  while (!holds()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The names in a folder, leaving out Syncthing's own marker and temporaries.
std::set<std::string> namesIn(const fs::path& folder);

// "name: text | name: text", for a failure's message.
std::string listing(const fs::path& folder) {
  std::string text;
  for (const std::string& name : namesIn(folder))
    text += name + ": " + fileText(folder / name).substr(0, 60) + " | ";
  return text;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != ".stfolder" && name.rfind(".syncthing.", 0) != 0) names.insert(name);
  }
  return names;
}

class SyncthingSessionTest : public LiveHostTest {
 protected:
  void SetUp() override {
    // What the panel opens is written down, not shown on the desktop.
    const fs::path opener = home.path() / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << opened().string()
                          << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("FILESPANEL_OPENER", opener.c_str(), 1);
    LiveHostOptions o = options();
    o.engine = LiveHostOptions::Engine::kSyncthing;
    host = start(o);
    ASSERT_TRUE(host);
    host->ui().start(false);
    host->setPanelShown(true);
    host->signIn(u"ada");
    ASSERT_TRUE(eventually([&] { return view().viewState == u"FA_STATE_SYNCED"; }))
        << describe(view());
    local = home.path() / "Tessary Files";
    cloud = host->engine().cloudFolder(kPublicCloud);
    ASSERT_TRUE(eventually([&] { return fs::exists(local / "Welcome.txt"); }));
  }
  void TearDown() override {
    if (host) host->stop();
    unsetenv("FILESPANEL_OPENER");
  }
  fs::path opened() const { return home.path() / "opened.txt"; }
  PanelView view() const { return panelView(host->events()); }
  // The panel's "learn more" link: the error list, or a help page when nothing is listed.
  void learnMore() {
    host->ui().send(u"HandleMessagesFromUI",
                    u"<xmldata><action>handleFilesLearnMoreLinkClick</action><cloudID>" +
                        std::u16string(kPublicCloud) + u"</cloudID></xmldata>");
  }
  syncthing::SyncthingEngine& engine() {
    return dynamic_cast<syncthing::SyncthingEngine&>(host->engine());
  }
  // The engine told the panel this status (minor keyword) for the public cloud after `since`.
  bool statusSince(uint64_t since, const std::u16string& minor) const {
    for (const HostEvent& e : host->events().since(since)) {
      if (e.category == "delivery" && e.name == u"sync.out.notify.job.status" &&
          e.data.find(u"<minorstate>" + minor + u"</minorstate>") != std::u16string::npos) {
        return true;
      }
    }
    return false;
  }
  bool crosses(const fs::path& from, const fs::path& to, const std::string& name,
               const std::string& text) {
    writeFile(from / name, text);
    return eventually([&] { return fileText(to / name) == text; });
  }

  std::unique_ptr<LiveHost> host;
  fs::path local, cloud;
};

TEST_F(SyncthingSessionTest, AFileChangedOnBothSidesWhileApartKeepsBothVersions) {
  ASSERT_TRUE(crosses(local, cloud, "plan.txt", "first draft\n"));
  uint64_t mark = host->events().lastSequence();
  host->engine().setOnline(false);
  ASSERT_TRUE(eventually([&] { return statusSince(mark, u"connectivity"); }));
  writeFile(local / "plan.txt", "written here while apart\n");
  writeFile(cloud / "plan.txt", "written in the cloud while apart, and longer\n");
  host->engine().setOnline(true);

  // Both versions end up on both sides: one under the name, the other as a conflict copy.
  const std::set<std::string> both{"written here while apart\n",
                                   "written in the cloud while apart, and longer\n"};
  auto versions = [&](const fs::path& folder) {
    std::set<std::string> texts;
    for (const std::string& name : namesIn(folder)) {
      if (name.rfind("plan", 0) == 0) texts.insert(fileText(folder / name));
    }
    return texts;
  };
  EXPECT_TRUE(eventually([&] { return versions(local) == both && versions(cloud) == both; }))
      << "here: " << listing(local) << "\nin the cloud: " << listing(cloud);
  EXPECT_TRUE(eventually([&] { return view().viewState == u"FA_STATE_SYNCED"; }))
      << describe(view());
}

TEST_F(SyncthingSessionTest, ALargeFileShowsProgressWithItsCountsAndTheTimeLeft) {
  // The upload speed the panel's preference sets (KiB a second) keeps the 50 MB crossing for a
  // few seconds, so that progress is seen on the way.
  standin::OutgoingMessage limit;
  limit.targetId = u"DRFW";
  limit.name = u"sync.in.request.preferences.update";
  limit.data =
      u"<message><type>sync.in.request.preferences.update</type><requestid>r</requestid>"
      u"<downloaddatarate>max</downloaddatarate><uploaddatarate>8000</uploaddatarate></message>";
  host->engine().answer(limit);
  ASSERT_TRUE(host->engine().syncNow(std::chrono::seconds(60)));  // the limit is in place
  std::string big(size_t{50} << 20, '\0');
  std::mt19937_64 random(24);
  for (size_t i = 0; i + 8 <= big.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(&big[i], &word, 8);
  }
  const uint64_t mark = host->events().lastSequence();
  writeFile(local / "big.bin", big);
  std::error_code ec;
  ASSERT_TRUE(eventually([&] { return fs::file_size(cloud / "big.bin", ec) == big.size(); },
                         std::chrono::seconds(120)));
  EXPECT_EQ(fileText(cloud / "big.bin"), big);

  int withTimeLeft = 0;
  std::string seen;  // what the engine said, for a failure's message
  for (const HostEvent& e : host->events().since(mark)) {
    if (e.category == "delivery" && e.name == u"sync.out.notify.job.status") {
      seen += standin::toDisplayUtf8(e.data).substr(0, 200) + "\n";
    }
    if (e.category != "delivery" || e.name != u"sync.out.notify.job.progress") continue;
    seen += standin::toDisplayUtf8(e.data) + "\n";
    pugi::xml_document doc;
    ASSERT_TRUE(parseXml(e.data, doc));
    EXPECT_EQ(e.reply, u"Success");
    EXPECT_EQ(textAt(doc, "/message/cloudid"), kPublicCloud);
    const int total = std::stoi(standin::toDisplayUtf8(textAt(doc, "/message/total")));
    const int items = std::stoi(standin::toDisplayUtf8(textAt(doc, "/message/items")));
    EXPECT_GE(total, 1);
    EXPECT_LE(items, total);
    withTimeLeft += std::stoi(standin::toDisplayUtf8(textAt(doc, "/message/timeleft"))) > 0;
  }
  EXPECT_GE(withTimeLeft, 1) << seen;
  EXPECT_TRUE(eventually([&] { return view().viewState == u"FA_STATE_SYNCED"; }))
      << describe(view());
}

TEST_F(SyncthingSessionTest, TheCloudDeviceGoneIsOfflineAndItsReturnSyncsAgain) {
  const uint64_t mark = host->events().lastSequence();
  engine().setCloudDeviceRunning(false);
  ASSERT_TRUE(eventually([&] { return statusSince(mark, u"connectivity"); }));
  // The machine's own network is up, so the panel takes the cloud for out of reach rather than
  // the machine for offline: its "learn more" link opens the service status page.
  learnMore();
  EXPECT_TRUE(eventually([&] {
    return fileText(opened()).rfind("https://status.tessary.example/", 0) == 0;
  })) << fileText(opened());
  writeFile(local / "meanwhile.txt", "written while the cloud was away\n");

  const uint64_t back = host->events().lastSequence();
  engine().setCloudDeviceRunning(true);
  EXPECT_TRUE(eventually(
      [&] { return fileText(cloud / "meanwhile.txt") == "written while the cloud was away\n"; }));
  EXPECT_TRUE(eventually([&] { return statusSince(back, u"complete"); }));
  EXPECT_EQ(view().viewState, u"FA_STATE_SYNCED") << describe(view());
}

TEST_F(SyncthingSessionTest, AnUnreadableFileIsAnItemErrorInTheErrorList) {
  writeFile(local / "secret.txt", "nobody may read this\n");
  ASSERT_EQ(chmod((local / "secret.txt").c_str(), 0), 0);
  ASSERT_TRUE(crosses(local, cloud, "open.txt", "anyone may read this\n"));
  const uint64_t mark = 0;
  ASSERT_TRUE(eventually([&] { return statusSince(mark, u"item_errors"); }));
  EXPECT_FALSE(fs::exists(cloud / "secret.txt"));

  const uint64_t before = host->events().lastSequence();
  learnMore();
  auto list = host->events().waitFor(
      before, [](const HostEvent& e) { return e.category == "alertList"; },
      std::chrono::seconds(20));
  ASSERT_TRUE(list.has_value());
  EXPECT_NE(list->data.find(u"secret.txt"), std::u16string::npos)
      << standin::toDisplayUtf8(list->data);
}

TEST_F(SyncthingSessionTest, AFileRemovedWhileTheEngineWasDownIsRemovedInTheCloudToo) {
  ASSERT_TRUE(crosses(local, cloud, "keep.txt", "kept\n"));
  ASSERT_TRUE(crosses(local, cloud, "gone.txt", "removed while the engine is down\n"));
  host->setEngineRunning(false);
  engine().stop();
  fs::remove(local / "gone.txt");
  writeFile(local / "added.txt", "added while the engine is down\n");
  engine().start();
  host->setEngineRunning(true);

  EXPECT_TRUE(eventually([&] {
    return !fs::exists(cloud / "gone.txt") &&
           fileText(cloud / "added.txt") == "added while the engine is down\n";
  })) << namesIn(cloud).size()
      << " names in the cloud";
  EXPECT_EQ(fileText(cloud / "keep.txt"), "kept\n");
  EXPECT_EQ(fileText(local / "keep.txt"), "kept\n");
  EXPECT_EQ(fileText(cloud / "Welcome.txt"), fileText(local / "Welcome.txt"));
  EXPECT_FALSE(fs::exists(local / "gone.txt"));
  EXPECT_TRUE(eventually([&] { return view().viewState == u"FA_STATE_SYNCED"; }))
      << describe(view());
}

}  // namespace
}  // namespace filespanel::livehost
