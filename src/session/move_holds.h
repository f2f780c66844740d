// MoveHolds: while a sync folder move is proposed or runs, the container may neither update the
// applications, nor sign the user out, nor quit. Each part of a move takes a Hold for as long as
// it lasts; the first hold switches the container's sign-out and quit off, the last one to go
// switches them on again, and "canSelfUpdate" answers "0" while any is held. A hold is released
// when it goes, however the move ends.
//
// Shared between handler threads: the count is guarded by mutex_, and the container is asked
// after it is released. The switches reach the container in the order of the count's changes: one
// call at a time sends, the newest state the count asks for, until the container has been told it;
// a call that finds a send in flight leaves its change to that sender. No lock is held while
// sending, so a host that delivers a message on the sending thread (which may take or release a
// hold) cannot deadlock it.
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
  // Sends the newest wanted state until the container has been told it; the caller has set
  // sending_.
  void sendUntilTold();

  HostLinks& links_;
  mutable Mutex mutex_;
  int count_ GUARDED_BY(mutex_) = 0;
  // Sign-out and quit as the count asks for them, and as last sent (they are on at start).
  bool wantedOn_ GUARDED_BY(mutex_) = true;
  bool toldOn_ GUARDED_BY(mutex_) = true;
  bool sending_ GUARDED_BY(mutex_) = false;
};

}  // namespace filespanel
