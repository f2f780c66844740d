// FilesPanelBLMessageProcessor: the panel controller, the one object that receives every message
// delivered to the plug-in and owns every other object of the system.
#pragma once

#include <memory>

#include "plugin/command_center_sender.h"
#include "plugin/process_message_manager.h"

namespace filespanel {

class FilesPanelBLMessageProcessor : public ProcessMessageManager {
 public:
  FilesPanelBLMessageProcessor();
  ~FilesPanelBLMessageProcessor() override;

  int32_t initializeApplet(const char16_t* commandLine, const HostInterface* host) override;

  const CommandCenterSender* commandSender() const { return commandSender_.get(); }
  const CommandCenterSender* trayNotificationSender() const {
    return trayNotificationSender_.get();
  }

 private:
  void registerHandlers();

  // Created by initializeApplet() before any handler can run.
  std::unique_ptr<CommandCenterSender> trayNotificationSender_;
  std::unique_ptr<CommandCenterSender> commandSender_;
};

// The controller itself, for the subsystems that need more than the frame's view of it.
FilesPanelBLMessageProcessor& getController();

}  // namespace filespanel
