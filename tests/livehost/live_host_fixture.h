// A live host around the built plug-in, in a temporary home, with helpers to read what its
// applets were asked. Each test starts its own host; a second host on the same state folder is
// a restart.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "live_host.h"
#include "log_format.h"
#include "temp_home.h"
#include "xml_text.h"

namespace filespanel::livehost {

constexpr const char16_t* kPublicCloud = u"00000000-0000-0000-0000-000000000000";
constexpr auto kSettle = std::chrono::seconds(30);

class LiveHostTest : public ::testing::Test {
 protected:
  LiveHostOptions options() const {
    LiveHostOptions o;
    o.libraryPath = FILESPANEL_BL_PATH;
    o.stateDirectory = home.path() / "state";
    o.appletDirectory = FILESPANEL_SOURCE_DIR "/resources/FilesPanel_BL";
    o.localConfigPath = FILESPANEL_SOURCE_DIR "/examples/local-config.xml";
    return o;
  }
  std::unique_ptr<LiveHost> start(LiveHostOptions o) {
    auto host = std::make_unique<LiveHost>(std::move(o));
    std::string error;
    EXPECT_TRUE(host->start(error)) << error;
    return host;
  }
  std::unique_ptr<LiveHost> start() { return start(options()); }

  // Another product asks for the files sync status and waits for the answer: its `sync` text,
  // or "(no answer)".
  static std::u16string syncStatusAsked(LiveHost& host, const std::u16string& requestId) {
    const uint64_t before = host.events().lastSequence();
    host.productSend(u"HomePanel_BL", u"hubc.files.getFilesSyncStatusRequest",
                     u"<request><request-id>" + requestId + u"</request-id></request>");
    auto answer = host.events().waitFor(
        before,
        [&](const HostEvent& e) {
          return e.category == "product" && e.target == u"HomePanel_BL" &&
                 e.data.find(requestId) != std::u16string::npos;
        },
        std::chrono::seconds(10));
    if (!answer) return u"(no answer)";
    pugi::xml_document doc;
    if (!parseXml(answer->data, doc)) return u"(not xml)";
    return textAt(doc, "/response/sync");
  }
  static size_t count(LiveHost& host, const std::string& category, const std::u16string& name) {
    size_t n = 0;
    for (const HostEvent& e : host.events().since(0)) n += e.category == category && e.name == name;
    return n;
  }

  testing::TempHome home;
};

}  // namespace filespanel::livehost
