// UnboundNotice: what a port's "unbound" default says when it is called before the subsystem
// behind it is bound — one log line per skipped operation, the first time it is skipped, so a
// busy path does not flood the host's log. Thread-safe.
#pragma once

#include <set>
#include <string>

#include "foundation/mutex.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

class UnboundNotice {
 public:
  explicit UnboundNotice(const HostCallbacks* callbacks) : callbacks_(callbacks) {}

  void skipped(const char16_t* operation, const std::u16string& cloudId);

 private:
  const HostCallbacks* callbacks_;
  Mutex mutex_;
  std::set<std::u16string> logged_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
