// FilesPanelBLMessageProcessor: the panel controller, the one object that receives every message
// delivered to the plug-in. It is the composition root and the message table, nothing more: it
// owns the panel's object graph (PanelFeatures), has each feature register its messages at
// initialization, and routes every delivery to the feature that registered its name.
// Shared between handler threads; the features say how they guard their own state.
#pragma once

#include <memory>

#include "controller/panel_features.h"
#include "plugin/process_message_manager.h"

namespace filespanel {

class FilesPanelBLMessageProcessor : public ProcessMessageManager {
 public:
  FilesPanelBLMessageProcessor();
  ~FilesPanelBLMessageProcessor() override;

  int32_t initializeApplet(const char16_t* commandLine, const HostInterface* host) override;

  PanelFeatures& features() { return *features_; }

 private:
  std::unique_ptr<PanelFeatures> features_;
};

// The process-wide controller: created on first use, it lives until the library is unloaded or
// a fresh one replaces it. Deliveries reach it without a lock (ControllerDelivery); a replaced
// controller goes only once no delivery is in flight.
std::shared_ptr<FilesPanelBLMessageProcessor> currentController();
FilesPanelBLMessageProcessor& getController();
// Replaces the process-wide controller with a fresh, uninitialized one (a new session of the
// plug-in in the same process; the tests start each case this way). The old one is released at
// once when no delivery is in flight; the fresh one is made on first use.
void startFreshController();

}  // namespace filespanel
