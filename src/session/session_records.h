// SessionRecords: the per-cloud and per-user records that the session resets — at sign-out, when
// the panel registers with the engine again, and at shutdown, when the local store is closed.
// The records live in several subsystems; the controller's wiring answers for all of them.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class SessionRecords {
 public:
  virtual ~SessionRecords() = default;
  // Every record of the user who signed out goes.
  virtual void forgetSignedOutUser() = 0;
  // Every cloud's sync records back to their initial state, and the status intake emptied.
  virtual void resetSyncBookkeeping() = 0;
  // Commits what is open, then closes the local store.
  virtual void closeStore() = 0;
  // Before a signed-in user's panel starts: every cloud of the list gets the records it lacks,
  // and what the last session left in flight (pending switches, item errors, known jobs, failed
  // enables, queued statuses) is emptied.
  virtual void prepareCloudsForSignIn() = 0;
  // The user signs out or the host shuts down: the screens pending for the user go, and every
  // wait for the network to come back ends.
  virtual void sessionEnding() = 0;
};

class UnboundSessionRecords : public SessionRecords {
 public:
  explicit UnboundSessionRecords(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void forgetSignedOutUser() override { notice_.skipped(u"forgetSignedOutUser", u""); }
  void resetSyncBookkeeping() override { notice_.skipped(u"resetSyncBookkeeping", u""); }
  void closeStore() override { notice_.skipped(u"closeStore", u""); }
  void prepareCloudsForSignIn() override { notice_.skipped(u"prepareCloudsForSignIn", u""); }
  void sessionEnding() override { notice_.skipped(u"sessionEnding", u""); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
