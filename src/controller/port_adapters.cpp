#include "controller/port_adapters.h"

#include "controller/panel_features.h"
#include "host/analytics_event.h"
#include "host/container_messages.h"
#include "host/preference_requests.h"

namespace filespanel {

bool CloudModelAdapter::sendToUI(const std::u16string& name, const std::u16string& data,
                                 UiDelivery delivery) {
  return ui_.send(name, data, delivery);
}

void CloudModelAdapter::sendAnalyticsEvent(
    const std::u16string& eventCode,
    const std::vector<std::pair<std::u16string, std::u16string>>& parameters) {
  AnalyticsEvent event;
  event.eventCode = eventCode;
  event.parameters = parameters;
  filespanel::sendAnalyticsEvent(host_, event);
}

void CloudModelAdapter::broadcast(const std::u16string& name, const std::u16string& data) {
  if (const CommandCenterSender* sender = links_.commandSender()) sender->broadcast(name, data);
}

void CloudModelAdapter::broadcastToAllPanels(const std::u16string& name,
                                             const std::u16string& payload) {
  filespanel::broadcastToAllPanels(host_, name, payload);
}

void CloudModelAdapter::showContainerWindow() { filespanel::showContainerWindow(host_); }

std::u16string CloudModelAdapter::getPreferenceValue(const std::u16string& appId,
                                                     const std::u16string& key) {
  // The cloud model's values have an empty default and are not global.
  return filespanel::getPreferenceValue(host_, appId, key, u"", false);
}

void CloudModelAdapter::setPreferenceValue(const std::u16string& appId, const std::u16string& key,
                                           const std::u16string& value) {
  filespanel::setPreferenceValue(host_, appId, key, value);
}

std::u16string CloudModelAdapter::publicCloudName() {
  return localization_.text(TextKey::PublicCloudName);
}

bool CloudModelAdapter::isPublicCloudAllowed() { return session_.isPublicCloudUsable(); }

bool FolderManagerAdapter::ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) {
  FolderManager* manager = features_.folderManager.get();
  return manager != nullptr && manager->ensureSyncFolder(cloudId, path);
}

bool FolderManagerAdapter::needsFolderRelocation() {
  FolderManager* manager = features_.folderManager.get();
  std::vector<FolderMove> moves;
  const bool needed =
      manager != nullptr && manager->collectFolderMoves(features_.clouds.getCloudIds(), moves);
  MutexLock lock(mutex_);
  pendingMoves_ = std::move(moves);
  return needed;
}

bool FolderManagerAdapter::relocateSyncFolders() {
  FolderManager* manager = features_.folderManager.get();
  std::vector<FolderMove> moves;
  {
    MutexLock lock(mutex_);
    moves.swap(pendingMoves_);
  }
  return manager != nullptr && manager->moveSyncFolders(std::move(moves), CustomLocations::kKeep);
}

void FolderManagerAdapter::openSyncFolder(const std::u16string& cloudId) {
  if (FolderManager* manager = features_.folderManager.get()) manager->openSyncFolder(cloudId);
}

void FolderManagerAdapter::showPathInSyncFolder(const std::u16string& cloudId,
                                                const std::u16string& path) {
  FolderManager* manager = features_.folderManager.get();
  if (manager == nullptr) return;
  std::u16string relative = path;
  std::u16string folder;
  if (!path.empty() && path.front() == u'/' && features_.store &&
      features_.store->getSyncFolderPathForCloudId(cloudId, folder) == StoreRead::kFound &&
      !folder.empty()) {
    // Only a full path that lies below the folder becomes relative; any other stays absolute,
    // which the folder manager refuses.
    if (folder.back() != u'/') folder += u'/';
    if (path.compare(0, folder.size(), folder) == 0) relative = path.substr(folder.size());
  }
  manager->openPathInSyncFolder(cloudId, relative);
}

bool FolderManagerAdapter::initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                                              const std::u16string& bucketId) {
  FolderManager* manager = features_.folderManager.get();
  if (manager == nullptr) return false;
  const bool ready = manager->initFoldersForUser(
      UserProfile{user.email, user.userId, user.accountType}, clouds, bucketId);
  // The failed moves were reported as the sign-in set the folders up; the next run starts afresh.
  manager->clearFailedMoves();
  return ready;
}

bool FolderManagerAdapter::updateCurrentUserCloudsData(const CloudNames& clouds) {
  FileSyncDataManager* store = features_.store.get();
  return store != nullptr && store->updateCurrentUserCloudsData(clouds);
}

void FolderManagerAdapter::hideSyncFolders(const std::vector<std::u16string>& cloudIds) {
  if (FolderManager* manager = features_.folderManager.get()) manager->hideSyncFolders(cloudIds);
}

std::u16string CloudFolderRecordsAdapter::activeCloudId() {
  return clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
}

void CloudFolderRecordsAdapter::recordSyncFolderPath(const std::u16string& cloudId,
                                                     const std::u16string& path) {
  CloudPreference preference = preferences_.cloudPreference(cloudId);
  preference.folderLocation = path;
  preferences_.setCloudPreference(cloudId, preference);
}

StoreRead StoredSyncRecords::readSyncStatus(const std::u16string& cloudId, std::u16string& status) {
  FileSyncDataManager* store = features_.store.get();
  return store != nullptr ? store->getSyncStatusForCloudId(cloudId, status) : StoreRead::kFailed;
}

void StoredSyncRecords::storeSyncStatus(const std::u16string& cloudId,
                                        const std::u16string& status) {
  if (FileSyncDataManager* store = features_.store.get()) {
    store->setSyncStatusForCloudId(cloudId, status);
  }
}

void StoredSyncRecords::storeSyncStatuses(const SyncStatusList& statuses) {
  FileSyncDataManager* store = features_.store.get();
  if (store == nullptr) return;
  FileSyncDataManager::Transaction batch(*store);
  for (const auto& [cloudId, status] : statuses) store->setSyncStatusForCloudId(cloudId, status);
  batch.commit();
}

StoreRead StoredSyncRecords::readSyncFolderPath(const std::u16string& cloudId,
                                                std::u16string& path) {
  FileSyncDataManager* store = features_.store.get();
  return store != nullptr ? store->getSyncFolderPathForCloudId(cloudId, path) : StoreRead::kFailed;
}

void SessionRecordsAdapter::forgetSignedOutUser() {
  PanelFeatures& f = features_;
  f.syncStates.clear();
  f.preferences.clearCloudPreferences();
  f.fileOperations.clear();
  f.clouds.clearCloudJobStates();
  f.statusIntake.clear();
  f.jobs.clear();
  f.view.records().clear();
  f.ui.forgetInstances();
  f.errorDialogs.forgetAllDialogs();
}

void SessionRecordsAdapter::sessionEnding() {
  features_.globalError.forgetPending();
  features_.noNetwork.endWaits();
}

void SessionRecordsAdapter::resetSyncBookkeeping() {
  PanelFeatures& f = features_;
  for (const std::u16string& cloudId : f.clouds.getCloudIds()) {
    f.syncStates.resetIfPresent(cloudId);
    f.fileOperations.forgetRecentFiles(cloudId);
    f.preferences.resetIfPresent(cloudId);
    f.view.records().zeroLastSentIfPresent(cloudId);
    f.view.records().emptyItemErrorsIfPresent(cloudId);
  }
  f.jobs.clearPending();
  f.statusIntake.clear();
}

void SessionRecordsAdapter::prepareCloudsForSignIn() {
  PanelFeatures& f = features_;
  for (const std::u16string& cloudId : f.clouds.getCloudIds()) {
    f.syncStates.update(cloudId, [](CloudSyncState&) {});
    if (!f.preferences.hasCloudPreference(cloudId)) {
      f.preferences.setCloudPreference(cloudId, {u"off", u""});
    }
    f.view.records().lastSent(cloudId);
    f.view.records().emptyItemErrors(cloudId);
  }
  f.jobs.clearPending();
  f.jobs.takeJobs();
  f.errorDialogs.forgetAllDialogs();
  for (const char16_t* kind : {kFailedConnectivity, kFailedUnauthorized, kFailedGeneric}) {
    f.jobs.takeFailedEnables(kind);
  }
  f.statusIntake.clear();
}

void SessionRecordsAdapter::closeStore() {
  if (FileSyncDataManager* store = features_.store.get()) store->closeDatabase();
}

}  // namespace filespanel
