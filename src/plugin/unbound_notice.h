// UnboundNotice: what a port's "unbound" default says when it is called before the subsystem
// behind it is bound — one log line per skipped operation, the first time it is skipped, so a
// busy path does not flood the host's log. Thread-safe.
#pragma once

#include <string>

#include "plugin/once_notice.h"

namespace filespanel {

class UnboundNotice {
 public:
  explicit UnboundNotice(const HostCallbacks* callbacks)
      : notice_(callbacks, u"FilesAppBLMessageProcessor",
                u"Not bound yet, skipped: %s for cloudId : %s") {}

  // Answers false, the "no" an unbound port gives for a question.
  bool skipped(const char16_t* operation, const std::u16string& cloudId = u"") {
    notice_.note(operation, cloudId);
    return false;
  }

 private:
  OnceNotice notice_;
};

}  // namespace filespanel
