// The adapters that bind the features' ports to the objects that answer them. Each is a thin
// forwarder holding references into the panel's object graph; none keeps state of its own.
#pragma once

#include <memory>

#include "cloud/cloud_model.h"
#include "cloud/cloud_model_ports.h"
#include "foundation/mutex.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "preferences/preference_storage.h"
#include "session/move_holds.h"
#include "session/recent_file_lists.h"
#include "session/user_folders.h"
#include "store/cloud_folder_records.h"
#include "store/folder_manager.h"
#include "store/sign_out_and_quit.h"
#include "store/store_analytics.h"
#include "sync/file_operation_ledger.h"
#include "sync/panel_tray.h"
#include "sync/preference_store.h"
#include "sync/sync_folders.h"
#include "sync/sync_record_store.h"
#include "view/ui_channel.h"
#include "view/view_presenter.h"

namespace filespanel {

class PanelFeatures;
class FileSyncDataManager;
class PanelSession;

// The cloud model's view of the panel: the UI, the command centre, the preferences extension,
// the localized public cloud name and whether the public cloud is offered.
class CloudModelAdapter : public CloudModelPorts {
 public:
  CloudModelAdapter(HostSender& host, HostLinks& links, UiChannel& ui,
                    const PanelLocalization& localization, PanelSession& session)
      : host_(host), links_(links), ui_(ui), localization_(localization), session_(session) {}

  bool sendToUI(const std::u16string& name, const std::u16string& data,
                UiDelivery delivery) override;
  void sendAnalyticsEvent(
      const std::u16string& eventCode,
      const std::vector<std::pair<std::u16string, std::u16string>>& parameters) override;
  void broadcast(const std::u16string& name, const std::u16string& data) override;
  void broadcastToAllPanels(const std::u16string& name, const std::u16string& payload) override;
  void showContainerWindow() override;
  std::u16string getPreferenceValue(const std::u16string& appId,
                                    const std::u16string& key) override;
  void setPreferenceValue(const std::u16string& appId, const std::u16string& key,
                          const std::u16string& value) override;
  std::u16string publicCloudName() override;
  bool isPublicCloudAllowed() override;

 private:
  HostSender& host_;
  HostLinks& links_;
  UiChannel& ui_;
  const PanelLocalization& localization_;
  PanelSession& session_;
};

// The per-cloud sync records of the current user in filesync.db. Before the store is opened, or
// while it is unusable, nothing is found and nothing is stored.
class StoredSyncRecords : public SyncRecordStore {
 public:
  explicit StoredSyncRecords(FileSyncDataManager& store) : store_(store) {}

  StoreRead readSyncStatus(const std::u16string& cloudId, std::u16string& status) override;
  void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) override;
  void storeSyncStatuses(const SyncStatusList& statuses) override;
  StoreRead readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) override;
  bool readSyncFolderPaths(std::map<std::u16string, std::u16string>& paths) override {
    return store_.getSyncFolderPathsForCurrentUser(paths);
  }

 private:
  FileSyncDataManager& store_;
};

// The sync features' preference store: the panel's preferences reloaded from where they are kept.
class StoredPreferences : public PreferenceStore {
 public:
  explicit StoredPreferences(PreferenceStorage& storage) : storage_(storage) {}
  void loadPreferences() override { storage_.loadPreferences(); }

 private:
  PreferenceStorage& storage_;
};

// The folder manager as the sync features and the session see it. Before initialization, while
// the store is not open, nothing is found and nothing is done.
class FolderManagerAdapter : public SyncFolders, public UserFolders {
 public:
  FolderManagerAdapter(FolderManager& manager, FileSyncDataManager& store, CloudModel& clouds)
      : manager_(manager), store_(store), clouds_(clouds) {}

  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) override;
  bool needsFolderRelocation() override;
  bool relocateSyncFolders() override;
  void openSyncFolder(const std::u16string& cloudId) override;
  void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path) override;

  bool initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                          const std::u16string& bucketId) override;
  bool updateCurrentUserCloudsData(const CloudNames& clouds) override;
  void hideSyncFolders(const std::vector<std::u16string>& cloudIds) override;

 private:
  FolderManager& manager_;
  FileSyncDataManager& store_;
  CloudModel& clouds_;
};

// The store's and the folder manager's analytics events, sent as the panel's own.
class HostStoreAnalytics : public StoreAnalytics {
 public:
  explicit HostStoreAnalytics(HostSender& host) : host_(host) {}
  void sendEvent(const std::u16string& eventName,
                 const std::map<std::u16string, std::u16string>& parameters) override;

 private:
  HostSender& host_;
};

// The folder manager's view of the cloud model: the active cloud, and the panel's note of each
// cloud's sync folder, which the view and the dialogs read.
class CloudFolderRecordsAdapter : public CloudFolderRecords {
 public:
  CloudFolderRecordsAdapter(CloudModel& clouds, PanelPreferences& preferences)
      : clouds_(clouds), preferences_(preferences) {}
  std::u16string activeCloudId() override;
  void recordSyncFolderPath(const std::u16string& cloudId, const std::u16string& path) override;

 private:
  CloudModel& clouds_;
  PanelPreferences& preferences_;
};

// The container's sign-out and quit switches, held off while folders move.
// The folder manager's pause of sign-out and quitting is one of the session's move holds, so a
// move that holds them longer (until its jobs are back) is not cut short by the pause's end.
class HeldSignOutAndQuit : public SignOutAndQuit {
 public:
  explicit HeldSignOutAndQuit(MoveHolds& holds) : holds_(holds) {}
  bool disableSignOut() override {
    holds_.take();
    return true;
  }
  bool disableQuit() override { return true; }
  bool enableSignOut() override {
    holds_.release();
    return true;
  }
  bool enableQuit() override { return true; }

 private:
  MoveHolds& holds_;
};

// The file events' tray: the view's TrayAndIcon, which drops a notification while the user has
// them switched off.
class PresenterTray : public PanelTray {
 public:
  explicit PresenterTray(TrayAndIcon& tray) : tray_(tray) {}
  void showPanelTrayNotification(TrayNotificationData record) override {
    tray_.showPanelTrayNotification(std::move(record));
  }

 private:
  TrayAndIcon& tray_;
};

// The container menu's recent files, read from the file events' ledger (sync/ cannot name the
// session's port, which sits above it).
class LedgerRecentFiles : public RecentFileLists {
 public:
  explicit LedgerRecentFiles(const FileOperationLedger& ledger) : ledger_(ledger) {}
  RecentFiles recentFiles(const std::u16string& cloudId) override {
    RecentFileSnapshot snapshot = ledger_.recentFiles(cloudId);
    return {std::move(snapshot.changed), std::move(snapshot.deleted)};
  }

 private:
  const FileOperationLedger& ledger_;
};

// A port bound to an object the graph owns: the graph outlives every call, so the share owns
// nothing.
template <typename Port>
std::shared_ptr<Port> borrowed(Port& port) {
  return std::shared_ptr<Port>(std::shared_ptr<void>(), &port);
}

}  // namespace filespanel
