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
#include "session/session_records.h"
#include "session/user_folders.h"
#include "store/cloud_folder_records.h"
#include "store/folder_manager.h"
#include "store/sign_out_and_quit.h"
#include "sync/file_operation_ledger.h"
#include "sync/panel_tray.h"
#include "sync/preference_store.h"
#include "sync/sync_folders.h"
#include "sync/sync_record_store.h"
#include "view/ui_channel.h"
#include "view/view_presenter.h"

namespace filespanel {

struct PanelFeatures;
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
  explicit StoredSyncRecords(PanelFeatures& features) : features_(features) {}

  StoreRead readSyncStatus(const std::u16string& cloudId, std::u16string& status) override;
  void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) override;
  void storeSyncStatuses(const SyncStatusList& statuses) override;
  StoreRead readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) override;

 private:
  PanelFeatures& features_;
};

// The records the session resets live in the sync, cloud, preferences, view and store
// subsystems; this adapter reaches each.
class SessionRecordsAdapter : public SessionRecords {
 public:
  explicit SessionRecordsAdapter(PanelFeatures& features) : features_(features) {}

  void forgetSignedOutUser() override;
  void resetSyncBookkeeping() override;
  void closeStore() override;
  void prepareCloudsForSignIn() override;
  void sessionEnding() override;

 private:
  PanelFeatures& features_;
};

// The sync features' preference store: the panel's preferences reloaded from where they are kept.
class StoredPreferences : public PreferenceStore {
 public:
  explicit StoredPreferences(PreferenceStorage& storage) : storage_(storage) {}
  void loadPreferences() override { storage_.loadPreferences(); }

 private:
  PreferenceStorage& storage_;
};

// The folder manager as the sync features and the session see it. Before initialization, when
// there is no folder manager yet, nothing is found and nothing is done.
class FolderManagerAdapter : public SyncFolders, public UserFolders {
 public:
  explicit FolderManagerAdapter(PanelFeatures& features) : features_(features) {}

  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) override;
  bool needsFolderRelocation() override;
  bool relocateSyncFolders() override;
  void openSyncFolder(const std::u16string& cloudId) override;
  // A path inside the cloud's folder may come as a full path (the recent files) or relative to
  // the folder (the engine); the folder manager opens only what lies inside the folder.
  void showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path) override;

  bool initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                          const std::u16string& bucketId) override;
  bool updateCurrentUserCloudsData(const CloudNames& clouds) override;
  void hideSyncFolders(const std::vector<std::u16string>& cloudIds) override;

 private:
  PanelFeatures& features_;
  Mutex mutex_;
  // The moves the last relocation question found, carried out by the relocation that follows.
  std::vector<FolderMove> pendingMoves_ GUARDED_BY(mutex_);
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

// The file events' tray: the view presenter's, which drops a notification while the user has
// them switched off.
class PresenterTray : public PanelTray {
 public:
  explicit PresenterTray(ViewPresenter& view) : view_(view) {}
  void showPanelTrayNotification(TrayNotificationData record) override {
    view_.showPanelTrayNotification(std::move(record));
  }

 private:
  ViewPresenter& view_;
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
