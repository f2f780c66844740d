// PortSlot: where a feature keeps one of its ports. It starts bound to the port's "unbound"
// default and can be bound to the real implementation at any time. A call through the slot reads
// the current binding without a lock, as ports are called on every message and bound once at
// wiring: every binding the slot was ever given stays alive until the slot goes, so rebinding
// never frees a port under a call in flight. Thread-safe.
#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/mutex.h"

namespace filespanel {

template <typename Port>
class PortSlot {
 public:
  explicit PortSlot(std::shared_ptr<Port> unbound)
      : unbound_(unbound), current_(unbound.get()), bound_(unbound) {
    kept_.push_back(std::move(unbound));
  }

  // Null restores the unbound default.
  void bind(std::shared_ptr<Port> port) {
    if (!port) port = unbound_;
    MutexLock lock(mutex_);
    bool known = false;
    for (const std::shared_ptr<Port>& kept : kept_) known = known || kept == port;
    if (!known) kept_.push_back(port);
    current_.store(port.get(), std::memory_order_release);
    bound_ = std::move(port);
  }
  // A share of the current binding.
  std::shared_ptr<Port> get() const {
    MutexLock lock(mutex_);
    return bound_;
  }
  // The current binding, read without a lock; it lives as long as the slot.
  Port* operator->() const { return current_.load(std::memory_order_acquire); }

 private:
  const std::shared_ptr<Port> unbound_;
  std::atomic<Port*> current_;
  mutable Mutex mutex_;
  std::shared_ptr<Port> bound_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<Port>> kept_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
