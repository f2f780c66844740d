// The operations every handler group of the controller uses: sending to the panel UI, asking the
// container about the panel, the error pin and analytics events.
#include "controller/files_panel_bl_message_processor.h"
#include "foundation/xml_parser.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kUiApplet = u"FilesPanel_UI";
constexpr const char16_t* kUiVersion = u"1.0";
constexpr const char16_t* kContainerApplet = u"K7Container_BL";

}  // namespace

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
  XMLParser arguments;
  XMLNode root;
  std::u16string markup;
  if (arguments.initWithXMLString(u"<arguments/>") && arguments.getRootNode(root)) {
    arguments.addChildToNode(u"appletID", appletId(), root);
    arguments.addChildToNode(u"appletVersion", appletVersion(), root);
    arguments.getXMLString(markup);
  }
  sendToAppletFlagged(kContainerApplet, appletVersion(), u"LaunchUIIfNotRunning", markup);
  return false;
}

void FilesPanelBLMessageProcessor::checkIsFilesPanelMaskedFromServiceConfig() {
  log(kLogInfo, kTag, u"Inside checkIsFilesPanelMaskedFromServiceConfig");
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
  return own || assets;
}

bool FilesPanelBLMessageProcessor::isPanelActive() {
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
  const int64_t known = current != 0 ? static_cast<int64_t>(current)
                                     : static_cast<int64_t>(incoming) + (publicUsable ? 1 : 0);
  return known - (publicUsable ? 1 : 0) > 0;
}

void FilesPanelBLMessageProcessor::setErrorPin(bool shown) {
  // One exchange decides, so two threads asking for the same pin send it once.
  if (flags_.isErrorPinShown.exchange(shown) == shown) return;
  XMLParser document;
  XMLNode root;
  std::u16string markup;
  if (document.initWithXMLString(u"<data></data>") && document.getRootNode(root)) {
    document.addChildToNode(u"showError", shown ? u"TRUE" : u"FALSE", root);
    document.getXMLString(markup);
  }
  sendToApplet(kUiApplet, kUiVersion, u"SET_PIN_STATUS", markup);
}

void FilesPanelBLMessageProcessor::sendAnalyticsEvent(
    const std::u16string& eventCode,
    const std::vector<std::pair<std::u16string, std::u16string>>& params) {
  XMLParser document;
  XMLNode root;
  XMLNode paramData;
  std::u16string markup;
  bool built = document.initWithXMLString(u"<event/>") && document.getRootNode(root) &&
               document.addChildToNode(u"eventCode", eventCode, root) &&
               document.addChildToNode(u"eventParamData", u"", root, paramData);
  for (const auto& [name, value] : params) {
    XMLNode param;
    built = built && document.addChildToNode(u"eventParam", value, paramData, param) &&
            document.addAttributeToNode(param, u"name", name);
  }
  if (built) document.getXMLString(markup);
  sendToApplet(u"Analytics_CoreExt", u"1.0", u"hubc.analytics.qtr.sendEvent", markup);
}

std::u16string FilesPanelBLMessageProcessor::publicCloudName() const {
  // The default of the localized name, used until the localized texts are loaded.
  return u"Tessary";
}

}  // namespace filespanel
