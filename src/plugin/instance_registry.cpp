/*
 * Maps instance ids to shared managers under one mutex, with an atomic flag beside the map. A
 * delivery reads the flag first and takes the lock only if it is set; the flag is written under
 * the mutex together with the map.
 */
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
  std::atomic<bool> any{false};  // whether `managers` holds one, set under the mutex
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

// A true answer can be outdated by the time of the lookup, so callers must still handle null from
// findInstanceManager().
bool anyInstanceManager() { return registry().any.load(std::memory_order_acquire); }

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
  r.any.store(true, std::memory_order_release);
}

void clearInstanceManagers() {
  std::map<std::u16string, std::shared_ptr<ProcessMessageManager>> doomed;
  {
    Registry& r = registry();
    MutexLock lock(r.mutex);
    doomed.swap(r.managers);
    r.any.store(false, std::memory_order_release);
  }
  // The managers are destroyed here, outside the lock, as their destructors may log.
}

size_t instanceManagerCount() {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  return r.managers.size();
}

}  // namespace filespanel
