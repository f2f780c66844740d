// SignInTasks: the tasks that bring a signed-in user's panel to syncing, run once the engine has
// granted authorization and sign-in has completed.
#pragma once

#include "plugin/unbound_notice.h"

namespace filespanel {

class SignInTasks {
 public:
  virtual ~SignInTasks() = default;
  virtual void runSignInTasks() = 0;
};

class UnboundSignInTasks : public SignInTasks {
 public:
  explicit UnboundSignInTasks(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void runSignInTasks() override { notice_.skipped(u"runSignInTasks", u""); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
