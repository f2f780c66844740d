// SyncErrorDialogs: the panel's dialogs for a sync folder that is missing, could not be created
// or could not be restored, and the folder-move failure screen. Each dialog names the reason, the
// folder's name and its location.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class SyncErrorDialogs {
 public:
  virtual ~SyncErrorDialogs() = default;
  virtual void showFolderCreationFailedDialog(const std::u16string& cloudId,
                                              const std::u16string& reason,
                                              const std::u16string& name,
                                              const std::u16string& location) = 0;
  virtual void showFolderRestoreFailedDialog(const std::u16string& cloudId,
                                             const std::u16string& reason,
                                             const std::u16string& name,
                                             const std::u16string& location) = 0;
  virtual void showFolderMissingDialog(const std::u16string& cloudId, const std::u16string& reason,
                                       const std::u16string& name,
                                       const std::u16string& location) = 0;
  // Lets the user choose a new folder location after a creation failure; false when it failed.
  virtual bool restoreOnMoveError(const std::u16string& cloudId,
                                  const std::u16string& cloudName) = 0;
  // An empty cloud id stands for every cloud.
  virtual void showMoveFailure(const std::u16string& cloudId) = 0;
};

class UnboundSyncErrorDialogs : public SyncErrorDialogs {
 public:
  explicit UnboundSyncErrorDialogs(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void showFolderCreationFailedDialog(const std::u16string& cloudId, const std::u16string&,
                                      const std::u16string&, const std::u16string&) override {
    notice_.skipped(u"showFolderCreationFailedDialog", cloudId);
  }
  void showFolderRestoreFailedDialog(const std::u16string& cloudId, const std::u16string&,
                                     const std::u16string&, const std::u16string&) override {
    notice_.skipped(u"showFolderRestoreFailedDialog", cloudId);
  }
  void showFolderMissingDialog(const std::u16string& cloudId, const std::u16string&,
                               const std::u16string&, const std::u16string&) override {
    notice_.skipped(u"showFolderMissingDialog", cloudId);
  }
  bool restoreOnMoveError(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"restoreOnMoveError", cloudId);
    return false;
  }
  void showMoveFailure(const std::u16string& cloudId) override {
    notice_.skipped(u"showMoveFailure", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
