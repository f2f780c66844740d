#include "preferences/preference_storage.h"

#include "foundation/file_utils.h"
#include "host/preference_requests.h"

namespace filespanel {
namespace {

// Fixed wire texts: the applications and keys the container's preferences extension holds.
constexpr const char16_t* kNotificationsApp = u"com.quorvin.hub.notifications";
constexpr const char16_t* kTraySwitchKey = u"files.general.showTrayNotifications";
constexpr const char16_t* kMigratedKey = u"hasMigrated";
constexpr const char16_t* kLegacyMarker = u"Quorvin/OOBE/com.quorvin.hub.files.default.prefs";

}  // namespace

void PreferenceStorage::loadPreferences() {
  for (const std::u16string& cloudId : clouds_.getCloudIds()) {
    std::u16string status;
    if (store_.getSyncStatusForCloudId(cloudId, status) == StoreRead::kFound) {
      preferences_.setSyncPreference(cloudId, status);
    }
    std::u16string folder;
    if (store_.getSyncFolderPathForCloudId(cloudId, folder) == StoreRead::kFound) {
      CloudPreference preference = preferences_.cloudPreference(cloudId);
      preference.folderLocation = folder;
      preferences_.setCloudPreference(cloudId, preference);
    }
  }
  preferences_.showTrayNotifications.store(isTrayNotificationEnabled());
}

bool PreferenceStorage::isTrayNotificationEnabled() {
  // A missing switch counts as on; a stored text other than "1" counts as off.
  return getPreferenceValue(host_, kNotificationsApp, kTraySwitchKey, u"1") == u"1";
}

void PreferenceStorage::storeTrayNotificationSwitch(bool shown) {
  preferences_.showTrayNotifications.store(shown);
  setPreferenceValue(host_, kNotificationsApp, kTraySwitchKey, shown ? u"1" : u"0");
}

bool PreferenceStorage::readLegacySyncPreference(std::u16string& value) {
  std::u16string localData;
  std::u16string marker;
  if (!GetKnownFolderPath(KnownFolder::kLocalAppData, localData) ||
      !AppendPath(localData, kLegacyMarker, marker) || !PathExists(marker)) {
    return false;
  }
  const std::u16string state =
      getPreferenceValue(host_, kFilesApplicationId, u"fileSyncState", u"RESUMED", true);
  const std::u16string sync =
      getPreferenceValue(host_, kFilesApplicationId, u"fileSync", u"ON", true);
  // Off wins over paused: "OFF" with "PAUSED" gives "off", "ON" with "PAUSED" gives "paused", and
  // with neither stored the defaults give "on".
  if (sync != u"ON") {
    value = u"off";
  } else if (state != u"RESUMED") {
    value = u"paused";
  } else {
    value = u"on";
  }
  return true;
}

bool PreferenceStorage::hasMigratedSyncPreference() {
  // Only the exact "false" (or nothing stored) still asks for the migration.
  return getPreferenceValue(host_, kFilesApplicationId, kMigratedKey, u"false") != u"false";
}

void PreferenceStorage::markSyncPreferenceMigrated() {
  setPreferenceValue(host_, kFilesApplicationId, kMigratedKey, u"true");
}

}  // namespace filespanel
