#include "plugin/instance_registry.h"

#include <atomic>
#include <map>

#include "foundation/mutex.h"
#include "plugin/process_message_manager.h"

namespace filespanel {
namespace {

struct Registry {
  Mutex mutex;
  std::map<std::u16string, std::shared_ptr<ProcessMessageManager>> managers GUARDED_BY(mutex);
};

// Whether the registry holds a manager, set under its mutex. Every delivery reads it, so it is a
// plain global, initialized before any code runs, rather than a member behind the registry's
// function-local static and its guard.
constinit std::atomic<bool> g_any{false};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

bool anyInstanceManager() { return g_any.load(std::memory_order_acquire); }

std::shared_ptr<ProcessMessageManager> findInstanceManager(const std::u16string& instanceId) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.managers.find(instanceId);
  // The returned shared_ptr keeps the manager alive for the caller even if the registry is cleared
  // meanwhile; an unknown id gives null.
  return it == r.managers.end() ? nullptr : it->second;
}

void addInstanceManager(const std::u16string& instanceId,
                        std::shared_ptr<ProcessMessageManager> manager) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  r.managers[instanceId] = std::move(manager);
  g_any.store(true, std::memory_order_release);
}

void clearInstanceManagers() {
  std::map<std::u16string, std::shared_ptr<ProcessMessageManager>> doomed;
  {
    Registry& r = registry();
    MutexLock lock(r.mutex);
    doomed.swap(r.managers);
    g_any.store(false, std::memory_order_release);
  }
  // The managers are destroyed here, outside the lock, as their destructors may log.
}

size_t instanceManagerCount() {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  return r.managers.size();
}

}  // namespace filespanel
