// ControllerCloudPorts: the cloud model's view of the controller that owns it (panel UI,
// container, command centre, preferences extension, localized texts). Holds no state; safe on any
// handler thread.
#pragma once

#include "cloud/cloud_model_ports.h"

namespace filespanel {

class FilesPanelBLMessageProcessor;

class ControllerCloudPorts : public CloudModelPorts {
 public:
  explicit ControllerCloudPorts(FilesPanelBLMessageProcessor& controller)
      : controller_(controller) {}

  bool sendToUI(const std::u16string& name, const std::u16string& data, bool asynchronous) override;
  void sendAnalyticsEvent(
      const std::u16string& eventCode,
      const std::vector<std::pair<std::u16string, std::u16string>>& parameters) override;
  void broadcast(const std::u16string& name, const std::u16string& data) override;
  void broadcastToAllPanels(const std::u16string& name, const std::u16string& payload) override;
  void showContainerWindow() override;
  std::u16string getPreferenceValue(const std::u16string& appId,
                                    const std::u16string& key) override;
  void setPreferenceValue(const std::u16string& appId, const std::u16string& key,
                          const std::u16string& value) override;
  std::u16string publicCloudName() override;
  bool isPublicCloudAllowed() override;

 private:
  FilesPanelBLMessageProcessor& controller_;
};

}  // namespace filespanel
