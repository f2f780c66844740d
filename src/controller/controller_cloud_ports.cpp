#include "controller/controller_cloud_ports.h"

#include "controller/files_panel_bl_message_processor.h"
#include "foundation/xml_parser.h"

namespace filespanel {
namespace {

// A one-level document: the root and one text child per pair, in order.
std::u16string flatDocument(
    const std::u16string& root,
    const std::vector<std::pair<std::u16string, std::u16string>>& children) {
  XMLParser document;
  XMLNode node;
  if (!document.initWithXMLString(u"<" + root + u"/>") || !document.getRootNode(node)) return u"";
  for (const auto& [name, text] : children) {
    if (!document.addChildToNode(name, text, node)) return u"";
  }
  std::u16string markup;
  document.getXMLString(markup);
  return markup;
}

}  // namespace

bool ControllerCloudPorts::sendToUI(const std::u16string& name, const std::u16string& data,
                                    bool asynchronous) {
  return controller_.sendToUI(name, data, asynchronous);
}

void ControllerCloudPorts::sendAnalyticsEvent(
    const std::u16string& eventCode,
    const std::vector<std::pair<std::u16string, std::u16string>>& parameters) {
  controller_.sendAnalyticsEvent(eventCode, parameters);
}

void ControllerCloudPorts::broadcast(const std::u16string& name, const std::u16string& data) {
  if (const CommandCenterSender* sender = controller_.commandSender()) {
    sender->broadcast(name, data);
  }
}

void ControllerCloudPorts::broadcastToAllPanels(const std::u16string& name,
                                                const std::u16string& payload) {
  controller_.sendToAppletFlagged(
      u"K7Container_BL", u"1.0", u"BroadCastMessageToAllPanels",
      flatDocument(u"xmlData", {{u"message", name}, {u"payload", payload}}));
}

void ControllerCloudPorts::showContainerWindow() {
  controller_.sendToAppletFlagged(u"K7Container_BL", controller_.appletVersion(),
                                  u"ShowContainerWindow", u"");
}

std::u16string ControllerCloudPorts::getPreferenceValue(const std::u16string& appId,
                                                        const std::u16string& key) {
  std::u16string payload = flatDocument(
      u"k7prefs", {{u"appID", appId}, {u"key", key}, {u"default", u""}, {u"encrypted", u"false"}});
  if (payload.empty()) return u"";
  return controller_.sendToApplet(u"K7Prefs_CoreExt", u"1.0", u"GetValue", payload);
}

void ControllerCloudPorts::setPreferenceValue(const std::u16string& appId,
                                              const std::u16string& key,
                                              const std::u16string& value) {
  std::u16string payload = flatDocument(u"k7prefs", {{u"appID", appId},
                                                     {u"key", key},
                                                     {u"value", value},
                                                     {u"encrypted", u"false"},
                                                     {u"persist", u"true"}});
  if (!payload.empty()) controller_.sendToApplet(u"K7Prefs_CoreExt", u"1.0", u"SetValue", payload);
}

std::u16string ControllerCloudPorts::publicCloudName() { return controller_.publicCloudName(); }

bool ControllerCloudPorts::isPublicCloudAllowed() { return controller_.isPublicCloudUsable(); }

}  // namespace filespanel
