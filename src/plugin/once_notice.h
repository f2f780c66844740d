// OnceNotice: a log line that a busy path gives once per key instead of on every call: the first
// time each key comes, with the key and one subject text. The keys are texts of the code
// (operation names, kinds of message), never a peer's, so what it remembers stays as small as
// that list. Thread-safe.
#pragma once

#include <set>
#include <string>

#include "foundation/mutex.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

class OnceNotice {
 public:
  // `format` takes the key, then the subject, both as "%s"; the line is written at level 20.
  OnceNotice(const HostCallbacks* callbacks, const char16_t* tag, const char16_t* format)
      : callbacks_(callbacks), tag_(tag), format_(format) {}

  void note(const char16_t* key, const std::u16string& subject);

 private:
  const HostCallbacks* callbacks_;
  const char16_t* tag_;
  const char16_t* format_;
  Mutex mutex_;
  std::set<std::u16string> seen_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
