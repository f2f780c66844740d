#include "controller/files_panel_bl_message_processor.h"

#include <atomic>
#include <vector>

#include "foundation/mutex.h"
#include "plugin/controller_access.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";

// The process-wide controller. Deliveries read `current` without a lock and count themselves in
// `deliveries`; a replaced controller waits in `retired` until a moment with no delivery in
// flight, when the last delivery out (or the replacement itself) lets it go, outside the mutex.
struct ControllerSlot {
  Mutex mutex;  // creating and replacing
  std::shared_ptr<FilesPanelBLMessageProcessor> controller GUARDED_BY(mutex);
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> retired GUARDED_BY(mutex);
  std::atomic<FilesPanelBLMessageProcessor*> current{nullptr};
  std::atomic<int> deliveries{0};
  std::atomic<bool> anyRetired{false};
};

ControllerSlot& slot() {
  static ControllerSlot instance;
  return instance;
}

// The retired controllers, when no delivery is in flight. A delivery that started after a
// replacement read the new controller, so none can still be using a retired one.
std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> takeRetiredIfIdle(ControllerSlot& s)
    REQUIRES(s.mutex) {
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> doomed;
  if (s.deliveries.load() == 0) {
    doomed.swap(s.retired);
    s.anyRetired.store(false);
  }
  return doomed;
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
  features_->registerMessages(handlers());
  features_->connect();
  return 1;
}

std::shared_ptr<FilesPanelBLMessageProcessor> currentController() {
  ControllerSlot& s = slot();
  MutexLock lock(s.mutex);
  if (!s.controller) {
    s.controller = std::make_shared<FilesPanelBLMessageProcessor>();
    s.current.store(s.controller.get());
  }
  return s.controller;
}

FilesPanelBLMessageProcessor& getController() { return *currentController(); }

void startFreshController() {
  ControllerSlot& s = slot();
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> doomed;
  {
    MutexLock lock(s.mutex);
    if (s.controller) s.retired.push_back(std::move(s.controller));
    s.current.store(nullptr);
    s.anyRetired.store(true);
    doomed = takeRetiredIfIdle(s);
  }
  // The replaced controller is released after the lock, once no delivery holds it; the next use
  // creates the fresh one, so a reset between sessions leaves no controller behind.
}

ControllerDelivery::ControllerDelivery() {
  ControllerSlot& s = slot();
  // Counted before the read: a replacement that sees no delivery in flight has already put the
  // new controller where this read finds it.
  s.deliveries.fetch_add(1);
  FilesPanelBLMessageProcessor* controller = s.current.load();
  manager_ = controller != nullptr ? controller : currentController().get();
}

ControllerDelivery::~ControllerDelivery() {
  ControllerSlot& s = slot();
  if (s.deliveries.fetch_sub(1) != 1 || !s.anyRetired.load()) return;
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> doomed;
  {
    MutexLock lock(s.mutex);
    doomed = takeRetiredIfIdle(s);
  }
}

std::shared_ptr<ProcessMessageManager> currentControllerManager() { return currentController(); }

}  // namespace filespanel
