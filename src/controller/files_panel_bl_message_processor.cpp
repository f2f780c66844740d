#include "controller/files_panel_bl_message_processor.h"

#include "foundation/mutex.h"
#include "plugin/controller_access.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";

struct ControllerSlot {
  Mutex mutex;
  std::shared_ptr<FilesPanelBLMessageProcessor> controller GUARDED_BY(mutex);
};

ControllerSlot& slot() {
  static ControllerSlot instance;
  return instance;
}

}  // namespace

FilesPanelBLMessageProcessor::FilesPanelBLMessageProcessor()
    : features_(std::make_unique<PanelFeatures>(*this)) {}

FilesPanelBLMessageProcessor::~FilesPanelBLMessageProcessor() = default;

int32_t FilesPanelBLMessageProcessor::initializeApplet(const char16_t* commandLine,
                                                       const HostInterface* host) {
  // The callbacks are not copied yet, so this first line goes straight to the host's sink.
  writeLog(host ? host->log : nullptr, kLogInfo, kComponentPanel, kTag, u"Files panel initialize");
  const int32_t base = ProcessMessageManager::initializeApplet(commandLine, host);
  if (base != 1) return base;
  registerHandlers();
  features_->connect();
  features_->session.checkIsFilesPanelMaskedFromServiceConfig();
  return 1;
}

void FilesPanelBLMessageProcessor::registerHandlers() {
  // The container's and the UI's messages, then the sync engine's replies and notifications.
  // A message joins the table when the feature that handles it is built; until then the host
  // gets the "not defined" answer.
  features_->session.registerMessages(handlers());
  features_->lifecycle.registerMessages(handlers());
  features_->engine.registerMessages(handlers());
  features_->fsui.registerMessages(handlers());
  features_->notifications.registerMessages(handlers());
  features_->activeCloud.registerMessages(handlers());
  features_->preferencePage.registerMessages(handlers());
  features_->fileEvents.registerMessages(handlers());
  features_->filesService.registerMessages(handlers());
}

std::shared_ptr<FilesPanelBLMessageProcessor> currentController() {
  ControllerSlot& s = slot();
  MutexLock lock(s.mutex);
  if (!s.controller) s.controller = std::make_shared<FilesPanelBLMessageProcessor>();
  return s.controller;
}

FilesPanelBLMessageProcessor& getController() { return *currentController(); }

void startFreshController() {
  auto fresh = std::make_shared<FilesPanelBLMessageProcessor>();
  ControllerSlot& s = slot();
  MutexLock lock(s.mutex);
  fresh.swap(s.controller);
  // The replaced controller is released after the lock, once no delivery holds it.
}

std::shared_ptr<ProcessMessageManager> currentControllerManager() { return currentController(); }

}  // namespace filespanel
