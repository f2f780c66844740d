#include "session/move_holds.h"

namespace filespanel {

bool MoveHolds::held() const {
  MutexLock lock(mutex_);
  return count_ > 0;
}

void MoveHolds::take() {
  {
    MutexLock lock(mutex_);
    if (count_++ != 0) return;
    wantedOn_ = false;
    if (sending_) return;
    sending_ = true;
  }
  sendUntilTold();
}

void MoveHolds::release() {
  {
    MutexLock lock(mutex_);
    if (count_ == 0 || --count_ != 0) return;
    wantedOn_ = true;
    if (sending_) return;
    sending_ = true;
  }
  sendUntilTold();
}

void MoveHolds::sendUntilTold() {
  for (;;) {
    bool on = false;
    {
      MutexLock lock(mutex_);
      if (toldOn_ == wantedOn_) {
        sending_ = false;
        return;
      }
      on = toldOn_ = wantedOn_;
    }
    ContainerClient& container = links_.container();
    if (on) {
      container.enableSignOut();
      container.enableQuit();
    } else {
      container.disableSignOut();
      container.disableQuit();
    }
  }
}

}  // namespace filespanel
