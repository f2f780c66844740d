// The operations every handler group of the controller uses: sending to the panel UI, asking the
// container about the panel, the error pin and analytics events.
#include "controller/files_panel_bl_message_processor.h"
#include "foundation/payload_builder.h"
#include "host/analytics_event.h"

namespace filespanel {
namespace {

// Sends messages to the UI applet and the container applet, and answers questions about the
// panel's state from the controller's flags, the container's replies and the cloud counts. The
// masked state is fetched once and kept in a flag that the later checks read, whereas the hidden
// state is asked of the container each time.
constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kUiApplet = u"FilesPanel_UI";
constexpr const char16_t* kUiVersion = u"1.0";
constexpr const char16_t* kContainerApplet = u"K7Container_BL";

}  // namespace

// True means the message was sent to the UI applet, not that the UI acted on it; a reply is
// ignored. False means it was dropped and a launch was requested instead.
bool FilesPanelBLMessageProcessor::sendToUI(const std::u16string& name, const std::u16string& data,
                                            bool asynchronous) {
  if (flags_.isUIInitialized.load()) {
    if (asynchronous) {
      sendToAppletFlagged(kUiApplet, kUiVersion, name, data);
    } else {
      sendToApplet(kUiApplet, kUiVersion, name, data);
    }
    return true;
  }
  // The message is dropped; the UI catches up through its "Init" once it runs.
  PayloadBuilder arguments(u"arguments");
  arguments.add(u"appletID", appletId());
  arguments.add(u"appletVersion", appletVersion());
  sendToAppletFlagged(kContainerApplet, appletVersion(), u"LaunchUIIfNotRunning",
                      arguments.finish());
  return false;
}

void FilesPanelBLMessageProcessor::checkIsFilesPanelMaskedFromServiceConfig() {
  log(kLogInfo, kTag, u"Inside checkIsFilesPanelMaskedFromServiceConfig");
  // Only the exact reply "true" counts as masked; an empty or different reply clears the flag.
  const bool masked =
      sendToApplet(kContainerApplet, appletVersion(), u"IsPanelMasked", kUiApplet) == u"true";
  flags_.isPanelMasked.store(masked);
  log(kLogInfo, kTag, u"Is Files Panel masked - %d", masked ? 1 : 0);
}

bool FilesPanelBLMessageProcessor::isPanelUIHidden() {
  log(kLogInfo, kTag, u"Inside isPanelUIHidden");
  // Both panels are always asked.
  const bool own =
      sendToApplet(kContainerApplet, appletVersion(), u"IsPanelHidden", appletId()) == u"true";
  const bool assets = sendToApplet(kContainerApplet, appletVersion(), u"IsPanelHidden",
                                   u"AssetsPanel_BL") == u"true";
  // Both replies are already in locals, because `||` placed directly between the calls would skip
  // the second whenever the first was true.
  return own || assets;
}

bool FilesPanelBLMessageProcessor::isPanelActive() {
  // The flags come first so that a signed-out or frozen panel, for example, is settled without the
  // two container requests isPanelUIHidden makes.
  return flags_.isSignedIn.load() && flags_.isDriftwellLaunched.load() &&
         !flags_.isPanelFrozen.load() && !flags_.isPanelMasked.load() && !isPanelUIHidden();
}

bool FilesPanelBLMessageProcessor::isPrivateCloudMode() const {
  return !flags_.isPanelMasked.load() && flags_.isTYEPEnabled.load();
}

bool FilesPanelBLMessageProcessor::isPublicCloudUsable() const {
  return !flags_.isPanelMasked.load() && flags_.isFilesPanelEnabled.load();
}

bool FilesPanelBLMessageProcessor::isPrivateCloudAvailable() {
  const bool publicUsable = isPublicCloudUsable();
  const auto [current, incoming] = cloudModel_->cloudCounts();
  // The current count includes the public cloud and the incoming one doesn't, hence the added one.
  // With the public cloud usable, a current count of 1 gives 1 - 1 = 0, so false; current 0 and
  // incoming 2 give 3 - 1 = 2, so true.
  const int64_t known = current != 0 ? static_cast<int64_t>(current)
                                     : static_cast<int64_t>(incoming) + (publicUsable ? 1 : 0);
  return known - (publicUsable ? 1 : 0) > 0;
}

void FilesPanelBLMessageProcessor::setErrorPin(bool shown) {
  // One exchange decides, so two threads asking for the same pin send it once.
  if (flags_.isErrorPinShown.exchange(shown) == shown) return;
  PayloadBuilder data(u"data");
  data.add(u"showError", shown ? u"TRUE" : u"FALSE");
  // Sent directly and not through sendToUI, so a pin change never asks the container to launch the
  // UI.
  sendToApplet(kUiApplet, kUiVersion, u"SET_PIN_STATUS", data.finish());
}

void FilesPanelBLMessageProcessor::sendAnalyticsEvent(const AnalyticsEvent& event) {
  // The qualified name reaches the free function, which the member would otherwise hide; the
  // controller passes itself as the sender.
  filespanel::sendAnalyticsEvent(*this, event);
}

}  // namespace filespanel
