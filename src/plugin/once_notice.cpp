/*
 * Logs a key only when inserting it into the seen set succeeds, and writes the line after
 * releasing the mutex.
 */
#include "plugin/once_notice.h"

#include "foundation/log_sink.h"

namespace filespanel {

void OnceNotice::note(const char16_t* key, const std::u16string& subject) {
  {
    MutexLock lock(mutex_);
    if (!seen_.insert(key).second) return;
  }
  writeLog(callbacks_ ? callbacks_->log() : nullptr, kLogTrace, kComponentPanel, tag_, format_, key,
           subject);
}

}  // namespace filespanel
