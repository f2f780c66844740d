// UnboundSyncLinkPorts: the ports the controller holds until the subsystems behind them are
// bound. Nothing is stored, opened or shown and every question answers "no", so a job whose
// folder cannot be had is not created; each call leaves one log line saying what was skipped.
#pragma once

#include "controller/sync_link_ports.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

class UnboundSyncLinkPorts : public SyncLinkPorts {
 public:
  explicit UnboundSyncLinkPorts(const HostCallbacks* callbacks) : callbacks_(callbacks) {}

  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) override;
  bool needsFolderRelocation() override;
  bool relocateSyncFolders() override;
  void openSyncFolder(const std::u16string& cloudId) override;
  void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path) override;
  bool readSyncStatus(const std::u16string& cloudId, std::u16string& status) override;
  void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) override;
  bool readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) override;
  void setFolderIconOnline(const std::u16string& cloudId, const std::u16string& path) override;
  void setFolderIconOffline(const std::u16string& cloudId, const std::u16string& path) override;
  void createFavorite(const std::u16string& cloudId, const std::u16string& path) override;
  void showFolderCreationFailedDialog(const std::u16string& cloudId, const std::u16string& reason,
                                      const std::u16string& name,
                                      const std::u16string& location) override;
  void showFolderRestoreFailedDialog(const std::u16string& cloudId, const std::u16string& reason,
                                     const std::u16string& name,
                                     const std::u16string& location) override;
  void showFolderMissingDialog(const std::u16string& cloudId, const std::u16string& reason,
                               const std::u16string& name, const std::u16string& location) override;
  bool restoreOnMoveError(const std::u16string& cloudId, const std::u16string& cloudName) override;
  void showMoveFailure(const std::u16string& cloudId) override;
  void announceCloudList() override;
  void reportSyncSwitchResult(const std::u16string& cloudId, bool enable, bool succeeded) override;
  void loadPreferences() override;
  void runSignInTasks() override;

 private:
  void skipped(const char16_t* what, const std::u16string& cloudId) const;
  const HostCallbacks* callbacks_;
};

}  // namespace filespanel
