// SyncLinkPorts: what the job operations, the engine's responses and the view updates need from
// the subsystems built beside them — the folder manager, the local store's per-cloud records,
// favorites and folder icons, the sync error dialogs, the files service for other products, the
// stored preferences and the sign-in tasks. The controller calls every port with none of its own
// locks held, so an implementation may call the host.
#pragma once

#include <string>

#include "sync/job_folders.h"

namespace filespanel {

class SyncLinkPorts : public JobFolders {
 public:
  // Folder manager.
  virtual bool needsFolderRelocation() = 0;
  virtual bool relocateSyncFolders() = 0;
  virtual void openSyncFolder(const std::u16string& cloudId) = 0;
  virtual void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path) = 0;

  // Local store: the cloud's stored sync status and sync folder path; false when none is stored.
  virtual bool readSyncStatus(const std::u16string& cloudId, std::u16string& status) = 0;
  virtual void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) = 0;
  virtual bool readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) = 0;

  // Favorites and folder icons.
  virtual void setFolderIconOnline(const std::u16string& cloudId, const std::u16string& path) = 0;
  virtual void setFolderIconOffline(const std::u16string& cloudId, const std::u16string& path) = 0;
  virtual void createFavorite(const std::u16string& cloudId, const std::u16string& path) = 0;

  // Sync error dialogs: reason, folder name and its location.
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
  // The folder-move failure screen (empty cloud id: every cloud).
  virtual void showMoveFailure(const std::u16string& cloudId) = 0;

  // Files service for other products.
  virtual void announceCloudList() = 0;
  // Answers the other products' pending sync-status requests with an enable's or disable's end.
  virtual void reportSyncSwitchResult(const std::u16string& cloudId, bool enable,
                                      bool succeeded) = 0;

  // Preferences: refresh the in-memory record from storage.
  virtual void loadPreferences() = 0;
  // The tasks that bring a signed-in user's panel to syncing.
  virtual void runSignInTasks() = 0;
};

}  // namespace filespanel
