#include "controller/files_panel_bl_message_processor.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <vector>

#include "foundation/in_flight_marks.h"
#include "foundation/mutex.h"
#include "plugin/controller_access.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";

// The process-wide controller. Deliveries read `g_current` without a lock, marked as in flight on
// their own thread (InFlightMarks); a replaced controller waits in `retired` until a moment with
// no delivery in flight, when the last delivery out (or the replacement itself) lets it go,
// outside the mutex. The two atomics a delivery reads are plain globals, initialized before any
// code runs, so reading them needs no guard of a function-local static.
constinit std::atomic<FilesPanelBLMessageProcessor*> g_current{nullptr};
constinit std::atomic<bool> g_anyRetired{false};

struct ControllerSlot {
  Mutex mutex;  // creating and replacing
  std::shared_ptr<FilesPanelBLMessageProcessor> controller GUARDED_BY(mutex);
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> retired GUARDED_BY(mutex);
  // How many of the first `retired` were unpublished before a fence that went through; only
  // those may go.
  size_t fenced GUARDED_BY(mutex) = 0;
};

ControllerSlot& slot() {
  static ControllerSlot instance;
  return instance;
}

// The fenced retired controllers, when no delivery is in flight. A delivery that started after
// the fence read the new controller, so none can still be using one of them.
std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> takeRetiredIfIdle(ControllerSlot& s)
    REQUIRES(s.mutex) {
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> doomed;
  if (s.fenced > 0 && InFlightMarks::noneInside()) {
    const auto fencedEnd = s.retired.begin() + static_cast<std::ptrdiff_t>(s.fenced);
    doomed.assign(std::make_move_iterator(s.retired.begin()), std::make_move_iterator(fencedEnd));
    s.retired.erase(s.retired.begin(), fencedEnd);
    s.fenced = 0;
    g_anyRetired.store(!s.retired.empty());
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
    g_current.store(s.controller.get());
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
    // Unpublished before the fence: a delivery the fence does not show as in flight reads null
    // and so reaches the fresh controller, and one still in flight sees `g_anyRetired` when it
    // leaves.
    g_current.store(nullptr);
    g_anyRetired.store(!s.retired.empty());
    if (InFlightMarks::fenceAfterUnpublishing()) s.fenced = s.retired.size();
    doomed = takeRetiredIfIdle(s);
  }
  // The replaced controller is released after the lock, once no delivery holds it; the next use
  // creates the fresh one, so a reset between sessions leaves no controller behind.
}

ControllerDelivery::ControllerDelivery() : mark_(InFlightMarks::enter()) {
  // Marked before the read: a replacement that does not see this delivery in flight has already
  // put the new controller where this read finds it.
  FilesPanelBLMessageProcessor* controller = g_current.load();
  manager_ = controller != nullptr ? controller : currentController().get();
}

ControllerDelivery::~ControllerDelivery() {
  // While a replaced controller waits, the scan without the lock spares the mutex to every
  // delivery that leaves while others are still in flight; one of those will look again.
  if (!InFlightMarks::leave(mark_) || !g_anyRetired.load() || !InFlightMarks::noneInside()) return;
  std::vector<std::shared_ptr<FilesPanelBLMessageProcessor>> doomed;
  {
    ControllerSlot& s = slot();
    MutexLock lock(s.mutex);
    doomed = takeRetiredIfIdle(s);
  }
}

std::shared_ptr<ProcessMessageManager> currentControllerManager() { return currentController(); }

}  // namespace filespanel
