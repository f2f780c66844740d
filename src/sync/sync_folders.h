// SyncFolders: what the job lifecycle needs of the folder manager — each cloud's sync folder
// (created when missing), moving the folders where the user chose, and opening them.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"
#include "sync/job_folders.h"

namespace filespanel {

class SyncFolders : public JobFolders {
 public:
  // True when a sync folder must move before sync can be turned on.
  virtual bool needsFolderRelocation() = 0;
  // False when the folders could not be moved.
  virtual bool relocateSyncFolders() = 0;
  virtual void openSyncFolder(const std::u16string& cloudId) = 0;
  virtual void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path) = 0;
};

// Until a folder manager is bound no folder can be had, so no job is created.
class UnboundSyncFolders : public SyncFolders {
 public:
  explicit UnboundSyncFolders(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string&) override {
    notice_.skipped(u"ensureSyncFolder", cloudId);
    return false;
  }
  bool needsFolderRelocation() override { return false; }
  bool relocateSyncFolders() override {
    notice_.skipped(u"relocateSyncFolders", u"");
    return false;
  }
  void openSyncFolder(const std::u16string& cloudId) override {
    notice_.skipped(u"openSyncFolder", cloudId);
  }
  void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"showPathInSyncFolder", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
