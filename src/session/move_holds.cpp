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
  if (ContainerClient* container = links_.container()) {
    container->disableSignOut();
    container->disableQuit();
  }
}

void MoveHolds::release() {
  bool last = false;
  {
    MutexLock lock(mutex_);
    if (count_ == 0) return;
    last = --count_ == 0;
  }
  if (!last) return;
  if (ContainerClient* container = links_.container()) {
    container->enableSignOut();
    container->enableQuit();
  }
}

}  // namespace filespanel
