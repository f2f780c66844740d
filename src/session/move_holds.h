// MoveHolds: while a sync folder move is proposed or runs, the container may neither update the
// applications, nor sign the user out, nor quit. Each part of a move takes a Hold for as long as
// it lasts; the first hold switches the container's sign-out and quit off, the last one to go
// switches them on again, and "canSelfUpdate" answers "0" while any is held. A hold is released
// when it goes, however the move ends.
//
// Shared between handler threads: the count is guarded by mutex_, and the container is asked
// after it is released.
#pragma once

#include <memory>

#include "foundation/mutex.h"
#include "host/host_links.h"

namespace filespanel {

class MoveHolds {
 public:
  class Hold {
   public:
    ~Hold() { holds_.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    friend class MoveHolds;
    explicit Hold(MoveHolds& holds) : holds_(holds) { holds_.take(); }
    MoveHolds& holds_;
  };

  explicit MoveHolds(HostLinks& links) : links_(links) {}

  std::unique_ptr<Hold> hold() { return std::unique_ptr<Hold>(new Hold(*this)); }
  bool held() const;

  // The two halves of a hold, for a caller that pairs them itself (the folder manager's own
  // pause, through its port).
  void take();
  void release();

 private:
  HostLinks& links_;
  mutable Mutex mutex_;
  int count_ GUARDED_BY(mutex_) = 0;
};

}  // namespace filespanel
