// SignOutAndQuit: the container's sign-out and quit commands, which the folder manager switches
// off while it moves sync folders, so that neither can interrupt a move half-way.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class SignOutAndQuit {
 public:
  virtual ~SignOutAndQuit() = default;
  // Each sends its container request ("DisableSignOut", "DisableQuit", "EnableSignOut",
  // "EnableQuit") and answers whether the container agreed.
  virtual bool disableSignOut() = 0;
  virtual bool disableQuit() = 0;
  virtual bool enableSignOut() = 0;
  virtual bool enableQuit() = 0;
};

// Until the container client is bound the commands stay as the container has them.
class UnboundSignOutAndQuit : public SignOutAndQuit {
 public:
  explicit UnboundSignOutAndQuit(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool disableSignOut() override { return notice_.skipped(u"disableSignOut"); }
  bool disableQuit() override { return notice_.skipped(u"disableQuit"); }
  bool enableSignOut() override { return notice_.skipped(u"enableSignOut"); }
  bool enableQuit() override { return notice_.skipped(u"enableQuit"); }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
