// SignInProgress: the engine's first authorization grant of a sign-in, handed to the session,
// which waits for the end of sign-in and then runs the sign-in tasks.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class SignInProgress {
 public:
  virtual ~SignInProgress() = default;
  // Runs once per sign-in; later grants return at once.
  virtual void authorizationGranted() = 0;
};

class UnboundSignInProgress : public SignInProgress {
 public:
  explicit UnboundSignInProgress(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void authorizationGranted() override { notice_.skipped(u"authorizationGranted", u""); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
