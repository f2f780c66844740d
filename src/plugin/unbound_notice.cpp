/*
 * Logs a skipped operation the first time only: the set under the mutex decides, and the log is
 * written after the lock is released.
 */
#include "plugin/unbound_notice.h"

#include "foundation/log_sink.h"

namespace filespanel {

void UnboundNotice::skipped(const char16_t* operation, const std::u16string& cloudId) {
  {
    MutexLock lock(mutex_);
    // Keyed by operation alone: the same operation for another cloud stays silent.
    if (!logged_.insert(operation).second) return;
  }
  writeLog(callbacks_ ? callbacks_->log() : nullptr, kLogTrace, kComponentPanel,
           u"FilesAppBLMessageProcessor", u"Not bound yet, skipped: %s for cloudId : %s", operation,
           cloudId);
}

}  // namespace filespanel
