// ActiveCloudContext: what the active-cloud requests need from the rest of the panel — whether a
// user is signed in, whether a cloud switch still waits for the UI's confirmation, and the way
// back to the product that asked. The controller binds it to the session, the job lifecycle and
// the command centre.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class ActiveCloudContext {
 public:
  virtual ~ActiveCloudContext() = default;
  virtual bool isSignedIn() = 0;
  // A create request of a cloud switch is out and its response has not come.
  virtual bool isWaitingForUpdateActiveCloudCompleted() = 0;
  // Sends `name` through the command centre to the applet that asked.
  virtual void answerRequester(const std::u16string& name, const std::u16string& data,
                               const std::u16string& targetId,
                               const std::u16string& targetVersion) = 0;
};

// Until it is bound nobody is signed in and no answer goes out.
class UnboundActiveCloudContext : public ActiveCloudContext {
 public:
  explicit UnboundActiveCloudContext(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool isSignedIn() override {
    notice_.skipped(u"isSignedIn", u"");
    return false;
  }
  bool isWaitingForUpdateActiveCloudCompleted() override {
    notice_.skipped(u"isWaitingForUpdateActiveCloudCompleted", u"");
    return false;
  }
  void answerRequester(const std::u16string&, const std::u16string&, const std::u16string&,
                       const std::u16string&) override {
    notice_.skipped(u"answerRequester", u"");
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
