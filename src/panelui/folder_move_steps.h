// FolderMoveSteps: the steps of moving the sync folders that the dialogs' answers reuse — the
// whole move with its alert and failure dialog, the relocation alone, the moving alert, and the
// move-failure dialog. The folder-move feature answers it.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class FolderMoveSteps {
 public:
  virtual ~FolderMoveSteps() = default;
  // Moves every cloud's folder under `location`, `cloudId`'s first; false when it failed.
  virtual bool moveSyncFolders(const std::u16string& cloudId, const std::u16string& location) = 0;
  // The same without the moving alert and without the failure dialog.
  virtual bool relocateAllSyncFolders(const std::u16string& cloudId,
                                      const std::u16string& location) = 0;
  // The modal alert shown while folders move; showing it holds back the container's self-update.
  virtual void showMovingAlert() = 0;
  virtual void hideMovingAlert() = 0;
  virtual void showMoveFailure(const std::u16string& cloudId) = 0;
  // Tells the preference page where the folders are now.
  virtual void announceFolderLocation(const std::u16string& location) = 0;
};

class UnboundFolderMoveSteps : public FolderMoveSteps {
 public:
  explicit UnboundFolderMoveSteps(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool moveSyncFolders(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"moveSyncFolders", cloudId);
    return false;
  }
  bool relocateAllSyncFolders(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"relocateAllSyncFolders", cloudId);
    return false;
  }
  void showMovingAlert() override { notice_.skipped(u"showMovingAlert", u""); }
  void hideMovingAlert() override { notice_.skipped(u"hideMovingAlert", u""); }
  void showMoveFailure(const std::u16string& cloudId) override {
    notice_.skipped(u"showMoveFailure", cloudId);
  }
  void announceFolderLocation(const std::u16string&) override {
    notice_.skipped(u"announceFolderLocation", u"");
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
