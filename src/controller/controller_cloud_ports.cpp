/*
 * Carries the cloud model's calls over to the controller, so that the model depends on an
 * interface and not on the controller class. A call either passes straight through to a controller
 * method or a free function taking the controller, or is adapted on the way: analytics arguments
 * are packed into an event, and preference reads get a fixed default. No call keeps anything
 * between calls.
 */
#include "controller/controller_cloud_ports.h"

#include "controller/files_panel_bl_message_processor.h"
#include "host/analytics_event.h"
#include "host/container_messages.h"
#include "host/preference_requests.h"

namespace filespanel {

bool ControllerCloudPorts::sendToUI(const std::u16string& name, const std::u16string& data,
                                    bool asynchronous) {
  return controller_.sendToUI(name, data, asynchronous);
}

void ControllerCloudPorts::sendAnalyticsEvent(
    const std::u16string& eventCode,
    const std::vector<std::pair<std::u16string, std::u16string>>& parameters) {
  AnalyticsEvent event;
  event.eventCode = eventCode;
  event.parameters = parameters;
  controller_.sendAnalyticsEvent(event);
}

void ControllerCloudPorts::broadcast(const std::u16string& name, const std::u16string& data) {
  // Without a command sender the broadcast is dropped, and the caller is not told.
  if (const CommandCenterSender* sender = controller_.commandSender()) {
    sender->broadcast(name, data);
  }
}

void ControllerCloudPorts::broadcastToAllPanels(const std::u16string& name,
                                                const std::u16string& payload) {
  // The namespace must be spelled out: the bare name would find this member function first, whose
  // parameters do not match.
  filespanel::broadcastToAllPanels(controller_, name, payload);
}

void ControllerCloudPorts::showContainerWindow() { filespanel::showContainerWindow(controller_); }

std::u16string ControllerCloudPorts::getPreferenceValue(const std::u16string& appId,
                                                        const std::u16string& key) {
  // The cloud model's values have an empty default and are not global.
  return filespanel::getPreferenceValue(controller_, appId, key, u"", false);
}

void ControllerCloudPorts::setPreferenceValue(const std::u16string& appId,
                                              const std::u16string& key,
                                              const std::u16string& value) {
  filespanel::setPreferenceValue(controller_, appId, key, value);
}

std::u16string ControllerCloudPorts::publicCloudName() { return controller_.publicCloudName(); }

bool ControllerCloudPorts::isPublicCloudAllowed() { return controller_.isPublicCloudUsable(); }

}  // namespace filespanel
