// PreferenceStorage: where the panel's preferences are kept and read back — each cloud's sync
// status and folder in filesync.db, the tray switch and the migration marker at the container's
// preferences extension, and the legacy file-sync switch an older release left behind. It fills
// PanelPreferences; it keeps no state of its own. Thread-safe as far as its collaborators are.
#pragma once

#include <string>

#include "cloud/cloud_model.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {

class PreferenceStorage {
 public:
  // The store is opened at initialization; before that its reads find nothing.
  PreferenceStorage(HostSender& host, CloudModel& clouds, PanelPreferences& preferences,
                    FileSyncDataManager& store)
      : host_(host), clouds_(clouds), preferences_(preferences), store_(store) {}

  // Every cloud's stored sync status and folder, then the tray switch.
  void loadPreferences();
  // The tray switch as stored, without keeping it.
  bool isTrayNotificationEnabled();
  // Keeps the user's tray switch and stores it.
  void storeTrayNotificationSwitch(bool shown);
  // The file-sync switch of the older release ("on", "off" or "paused"); false when that release
  // left no marker file.
  bool readLegacySyncPreference(std::u16string& value);
  // Whether the sync preference was migrated from that switch; a missing value reads as not.
  bool hasMigratedSyncPreference();
  void markSyncPreferenceMigrated();

 private:
  HostSender& host_;
  CloudModel& clouds_;
  PanelPreferences& preferences_;
  FileSyncDataManager& store_;
};

}  // namespace filespanel
