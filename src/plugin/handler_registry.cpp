/*
 * Keeps two process-wide maps, one per handler form, behind a single mutex. Registering a name
 * overwrites its entry in that map alone, so one name can be in both maps; lookups hand back a
 * copy or nullopt.
 */
#include "plugin/handler_registry.h"

#include <map>

#include "foundation/mutex.h"

namespace filespanel {
namespace {

struct Registry {
  Mutex mutex;
  std::map<std::u16string, DataHandler> dataHandlers GUARDED_BY(mutex);
  std::map<std::u16string, MessageHandler> messageHandlers GUARDED_BY(mutex);
};

// Built on the first call; the language makes that initialization thread-safe, so callers need no
// start-up order.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void registerDataHandler(const std::u16string& name, DataHandler handler) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  r.dataHandlers[name] = std::move(handler);
}

void registerMessageHandler(const std::u16string& name, MessageHandler handler) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  r.messageHandlers[name] = std::move(handler);
}

std::optional<DataHandler> findDataHandler(const std::u16string& name) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.dataHandlers.find(name);
  if (it == r.dataHandlers.end()) return std::nullopt;
  // The copy lets the caller run the handler after the lock is gone, even if another thread
  // replaces or clears it.
  return it->second;
}

std::optional<MessageHandler> findMessageHandler(const std::u16string& name) {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  auto it = r.messageHandlers.find(name);
  if (it == r.messageHandlers.end()) return std::nullopt;
  return it->second;
}

void clearHandlerRegistry() {
  Registry& r = registry();
  MutexLock lock(r.mutex);
  r.dataHandlers.clear();
  r.messageHandlers.clear();
}

}  // namespace filespanel
