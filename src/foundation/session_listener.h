// SessionListener: a feature that keeps per-user or per-cloud records joins the session's list of
// listeners and resets its own records at the session's turns. It lives below every layer so that
// the sync, cloud, store and preference features can join without seeing the session. The session
// calls the listeners of a turn one after another, in the order they joined, on the thread of the
// message that caused the turn and with no lock held. Every turn has an empty default.
#pragma once

#include <string>
#include <vector>

namespace filespanel {

class SessionListener {
 public:
  virtual ~SessionListener() = default;
  // The user has signed out: every record of that user goes.
  virtual void userSignedOut() {}
  // The user signs out or the host shuts down: screens pending for the user go and waits end.
  virtual void sessionEnding() {}
  // The panel registers with the engine again: the records of `cloudIds` go back to their initial
  // state and what was in flight with the engine goes.
  virtual void reconnectingToEngine(const std::vector<std::u16string>& /*cloudIds*/) {}
  // Before a signed-in user counts as signed in: every cloud of `cloudIds` gets the records it
  // lacks, and what the last session left in flight goes.
  virtual void preparingSignIn(const std::vector<std::u16string>& /*cloudIds*/) {}
  // The host shuts down, after the session's end: what is open on disk is committed and closed.
  virtual void shuttingDown() {}
};

}  // namespace filespanel
