// CloudModelPorts: what the cloud model needs from the controller that owns it — the panel UI,
// the container, the command centre, the preferences extension and the localized texts. The
// model calls these with none of its own state locked, so an implementation may call the host.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/host_sender.h"

namespace filespanel {

class CloudModelPorts {
 public:
  virtual ~CloudModelPorts() = default;

  // Sends to the panel UI; false when the UI is not running (the message is then lost).
  virtual bool sendToUI(const std::u16string& name, const std::u16string& data,
                        UiDelivery delivery) = 0;
  virtual void sendAnalyticsEvent(
      const std::u16string& eventCode,
      const std::vector<std::pair<std::u16string, std::u16string>>& parameters) = 0;
  // A command-centre broadcast to every subscriber.
  virtual void broadcast(const std::u16string& name, const std::u16string& data) = 0;
  // The container's relay of one message to every panel.
  virtual void broadcastToAllPanels(const std::u16string& name, const std::u16string& payload) = 0;
  virtual void showContainerWindow() = 0;
  virtual std::u16string getPreferenceValue(const std::u16string& appId,
                                            const std::u16string& key) = 0;
  virtual void setPreferenceValue(const std::u16string& appId, const std::u16string& key,
                                  const std::u16string& value) = 0;
  // The localized display name of the public cloud.
  virtual std::u16string publicCloudName() = 0;
  // Not masked and the files-panel feature on, asked afresh at each call.
  virtual bool isPublicCloudAllowed() = 0;
};

}  // namespace filespanel
