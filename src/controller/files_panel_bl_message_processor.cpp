#include "controller/files_panel_bl_message_processor.h"

#include "plugin/controller_access.h"
#include "plugin/subscription.h"

namespace filespanel {

namespace {
constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
}  // namespace

FilesPanelBLMessageProcessor::FilesPanelBLMessageProcessor() = default;
FilesPanelBLMessageProcessor::~FilesPanelBLMessageProcessor() = default;

int32_t FilesPanelBLMessageProcessor::initializeApplet(const char16_t* commandLine,
                                                       const HostInterface* host) {
  // The callbacks are not copied yet, so this first line goes straight to the host's sink.
  writeLog(host ? host->log : nullptr, kLogInfo, kComponentPanel, kTag, u"Files panel initialize");
  int32_t base = ProcessMessageManager::initializeApplet(commandLine, host);
  if (base != 1) return base;

  registerHandlers();

  trayNotificationSender_ = std::make_unique<CommandCenterSender>(
      hostCallbacks(), appletId(), appletVersion(), appletInstanceId());
  commandSender_ = std::make_unique<CommandCenterSender>(hostCallbacks(), appletId(),
                                                         appletVersion(), appletInstanceId());
  subscribeAtCommandCentre(*commandSender_);
  return 1;
}

void FilesPanelBLMessageProcessor::registerHandlers() {
  // The message table is filled by the handler groups as each of them is built.
}

FilesPanelBLMessageProcessor& getController() {
  static FilesPanelBLMessageProcessor controller;
  return controller;
}

ProcessMessageManager& getControllerManager() { return getController(); }

}  // namespace filespanel
