// ThreadExitNotice through a pthread key, deleted with the notice.
#include "foundation/thread_exit_notice.h"

#include <pthread.h>

namespace filespanel {

ThreadExitNotice::ThreadExitNotice(OnExit onExit) {
  pthread_key_t key;
  valid_ = pthread_key_create(&key, onExit) == 0;
  if (valid_) key_ = static_cast<uintptr_t>(key);
}

ThreadExitNotice::~ThreadExitNotice() {
  if (valid_) pthread_key_delete(static_cast<pthread_key_t>(key_));
}

bool ThreadExitNotice::set(void* value) {
  return valid_ && pthread_setspecific(static_cast<pthread_key_t>(key_), value) == 0;
}

}  // namespace filespanel
