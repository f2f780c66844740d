#include "bench_controller.h"

#include <string>

#include "filespanel/plugin.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel::bench {
namespace {

// Compares as a C host would, stopping at the first unit that differs.
bool named(const char16_t* name, const char16_t* expected) {
  while (*name != u'\0' && *name == *expected) ++name, ++expected;
  // Equal only if both strings end together: "Get" against "GetValue" stops at its terminator,
  // which differs from 'V'.
  return *name == *expected;
}

const char16_t* answerSend(const HostMessage* message, ReleaseStringFn* release) {
  *release = nullptr;
  if (message == nullptr || message->name == nullptr) return nullptr;
  if (named(message->name, u"GetValue")) return kPublicCloudIdentifier;
  if (named(message->name, u"IsOnline") || named(message->name, u"IsWindowVisible")) return u"true";
  return nullptr;
}

}  // namespace

FilesPanelBLMessageProcessor& readyController() {
  // The home outlives the controller: both are statics, and the home is made first.
  static testing::TempHome home;
  static FilesPanelBLMessageProcessor& controller = []() -> FilesPanelBLMessageProcessor& {
    static HostInterface host{};
    host.sendMessage = &answerSend;
    const std::u16string line = testing::commandLine();
    initialize(line.c_str(), &host);
    FilesPanelBLMessageProcessor& c = getController();
    filespanel::testing::PanelFeaturesProbe f = c.features();
    f.session.userSignedIn();
    f.session.engineLaunched();
    f.ui.setInitialized(true);
    f.ui.setPanelVisible(true);
    f.preferences.setSyncPreference(kPublicCloudIdentifier, u"on");
    f.syncStates.update(kPublicCloudIdentifier,
                        [](CloudSyncState& s) { s.usedSpace = 250, s.totalSpace = 1000; });
    return c;
  }();
  return controller;
}

}  // namespace filespanel::bench
