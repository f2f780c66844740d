// PortSlot: where a feature keeps one of its ports. It starts bound to the port's "unbound"
// default and can be bound to the real implementation at any time; a caller takes a share of the
// current binding, so rebinding never frees a port under a call in flight. Thread-safe.
#pragma once

#include <memory>
#include <utility>

#include "foundation/mutex.h"

namespace filespanel {

template <typename Port>
class PortSlot {
 public:
  explicit PortSlot(std::shared_ptr<Port> unbound)
      : unbound_(unbound), bound_(std::move(unbound)) {}

  // Null restores the unbound default.
  void bind(std::shared_ptr<Port> port) {
    if (!port) port = unbound_;
    MutexLock lock(mutex_);
    bound_.swap(port);
    // The previous binding is released after the lock.
  }
  std::shared_ptr<Port> get() const {
    MutexLock lock(mutex_);
    return bound_;
  }
  std::shared_ptr<Port> operator->() const { return get(); }

 private:
  const std::shared_ptr<Port> unbound_;
  mutable Mutex mutex_;
  std::shared_ptr<Port> bound_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
