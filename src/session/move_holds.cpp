#include "session/move_holds.h"

namespace filespanel {

bool MoveHolds::held() const {
  MutexLock lock(mutex_);
  return count_ > 0;
}

void MoveHolds::take() {
  bool first = false;
  {
    MutexLock lock(mutex_);
    first = count_++ == 0;
  }
  if (!first) return;
  links_.container().disableSignOut();
  links_.container().disableQuit();
}

void MoveHolds::release() {
  bool last = false;
  {
    MutexLock lock(mutex_);
    if (count_ == 0) return;
    last = --count_ == 0;
  }
  if (!last) return;
  links_.container().enableSignOut();
  links_.container().enableQuit();
}

}  // namespace filespanel
