// FilesServiceEvents: what other products hear about sync — the cloud list after a switch, and
// the end of an enable or disable that their pending sync-status requests wait for.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

enum class SyncSwitch { kEnable, kDisable };
enum class SwitchOutcome { kSucceeded, kFailed };

class FilesServiceEvents {
 public:
  virtual ~FilesServiceEvents() = default;
  virtual void announceCloudList() = 0;
  virtual void reportSyncSwitchResult(const std::u16string& cloudId, SyncSwitch which,
                                      SwitchOutcome outcome) = 0;
};

class UnboundFilesServiceEvents : public FilesServiceEvents {
 public:
  explicit UnboundFilesServiceEvents(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void announceCloudList() override { notice_.skipped(u"announceCloudList", u""); }
  void reportSyncSwitchResult(const std::u16string& cloudId, SyncSwitch, SwitchOutcome) override {
    notice_.skipped(u"reportSyncSwitchResult", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
