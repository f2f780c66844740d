#include "bench_controller.h"

#include <string>
#include <string_view>

#include "filespanel/plugin.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel::bench {
namespace {

const char16_t* answerSend(const HostMessage* message, ReleaseStringFn* release) {
  *release = nullptr;
  if (message == nullptr || message->name == nullptr) return nullptr;
  const std::u16string_view name = message->name;
  if (name == u"GetValue") return kPublicCloudIdentifier;
  if (name == u"IsOnline" || name == u"IsWindowVisible") return u"true";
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
    PanelFeatures& f = c.features();
    f.session.setSignedIn(true);
    f.session.setDriftwellLaunched(true);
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
