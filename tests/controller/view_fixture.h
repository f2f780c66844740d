// A controller whose localization extension gives the view texts with their markers, recording
// ports, and helpers that put the panel in the state where views and notifications go out.
#pragma once

#include <map>
#include <memory>

#include "controller_fixture.h"
#include "localization/text_format.h"
#include "recording_ports.h"

namespace filespanel {

// Gives view tests a controller that starts with known texts. SetUp answers the localization
// requests from this table while the controller initializes, then removes that responder and binds
// recording ports. A test calls showing() to let views and notifications out, seeds figures with
// setState, delivers messages and reads what was sent through helpers such as lastView(). Markers
// like the one for percentage stay in the texts, so filling them in is left to the controller.
inline const std::map<std::u16string, std::u16string>& viewTexts() {
  // The synced text contains an ampersand and angle brackets, so view tests can see how such
  // characters are escaped in the document.
  static const std::map<std::u16string, std::u16string> texts = {
      {u"$$$/FilesPanel/QuotaText", u"@#<usedSpace>@# of @#<totalSpace>@#"},
      {u"$$$/FilesPanel/PercentageText", u"@#<percentage>@#% used"},
      {u"$$$/FilesPanel/SyncedStatusText", u"Synced & <up to date>"},
      {u"$$$/FilesPanel/SyncingStatusText", u"Syncing"},
      {u"$$$/FilesPanel/PausedStatusText", u"Paused"},
      {u"$$$/FilesPanel/SyncErrorStatusText", u"Sync error"},
      {u"$$$/FilesPanel/OutOfStorageStatusText", u"Out of storage"},
      {u"$$$/FilesPanel/ErrorString_One", u"Could not sync #"},
      {u"$$$/FilesPanel/ErrorString_Many", u"# files could not sync"},
      {u"$$$/FilesPanel/SyncEngineStoppedStatusText", u"Files are not being synced"},
  };
  return texts;
}

class ViewTest : public ControllerTest {
 protected:
  void SetUp() override {
    table_ = host.table();
    // Has to be installed before initialize, since it is removed right after it. Returning nullopt
    // leaves other messages to the host.
    host.setResponder([](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
      if (m.targetId != u"LocManager_CoreExt" || m.name != u"LocalizeData") return std::nullopt;
      PayloadBuilder reply(u"localizedData");
      for (const std::u16string& key : requestedKeys(m.data)) {
        auto it = viewTexts().find(key);
        const size_t equals = key.find(u'=');
        // The whole key is looked up first. Otherwise the text after the first equals sign is
        // used, so "a/b=Hello" gives "Hello", and a key without one is returned as it is.
        std::u16string text = it != viewTexts().end()          ? it->second
                              : equals != std::u16string::npos ? key.substr(equals + 1)
                                                               : key;
        // Tags each text with its key, so an answer can be matched to what was requested.
        reply.addAttribute(reply.add(u"data", text), u"toLocalize", key);
      }
      return reply.finish();
    });
    std::u16string line = testing::commandLine(u"FilesPanel_BL", u"2.5");
    startFreshController();
    ASSERT_EQ(initialize(line.c_str(), &table_), 1);
    host.setResponder(nullptr);
    ports = std::make_shared<RecordingPorts>();
    ports->folderRoot = home.u16(u"folders");
    ports->bindTo(features());
    lifecycle().setAuthorized(true);
    // Drops the startup messages, so tests count only what they cause.
    host.clear();
  }
  // Signed in, engine running, UI up and the panel shown, the public cloud active with sync on
  // and tray notifications allowed.
  void showing(const std::u16string& activeCloud = kPublicCloudIdentifier) {
    signInAndLaunch();
    ui().setInitialized(true);
    ui().setPanelVisible(true);
    host.reply(u"K7Prefs_CoreExt", u"GetValue", activeCloud);
    preferences().setSyncPreference(activeCloud, u"on");
    preferences().showTrayNotifications = true;
    host.reply(u"", u"IsOnline", u"true");
    // Comes last, so messages sent while the panel was being set up do not count as views.
    host.clear();
  }
  void setState(const std::u16string& cloud, uint32_t view, int64_t used, int64_t total) {
    // Writes the state directly, past the status rules. For example, 250 used of 1000 total shows
    // up in a view as percentage 25.
    syncStates().update(cloud, [&](CloudSyncState& s) {
      s.viewState = view, s.usedSpace = used, s.totalSpace = total;
    });
  }
  std::vector<testing::RecordedMessage> views() { return host.sentNamed(u"UPDATE_VIEW"); }
  // The children of "viewUpdate" of the last view sent.
  testing::Outline lastView() {
    auto sent = views();
    if (sent.empty()) return {};
    auto parsed = testing::parsePayload(sent.back().data);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(parsed.rootName, u"data");
    return parsed.rows;
  }
  std::vector<std::u16string> trayMessages() {
    std::vector<std::u16string> messages;
    for (const auto& m : host.sentNamed(u"ShowTrayNotification")) {
      messages.push_back(valueOf(m.data, u"//message"));
    }
    return messages;
  }
  std::vector<std::u16string> iconsAsked() {
    std::vector<std::u16string> icons;
    for (const auto& m : host.sentNamed(u"ChangeNotificationIcon")) {
      icons.push_back(valueOf(m.data, u"//iconType"));
    }
    return icons;
  }
  // Formats with the controller's own texts, so an expected size follows the same localization as
  // the view.
  std::u16string size(int64_t bytes) { return formatSize(features().localization.texts(), bytes); }

  // Null until SetUp has initialized the controller.
  std::shared_ptr<RecordingPorts> ports;
};

}  // namespace filespanel
