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
  return manager != nullptr && manager->needsFolderRelocation(features_.clouds.getCloudIds());
}

bool FolderManagerAdapter::relocateSyncFolders() {
  FolderManager* manager = features_.folderManager.get();
  return manager != nullptr && manager->relocateFoundFolders();
}

void FolderManagerAdapter::openSyncFolder(const std::u16string& cloudId) {
  if (FolderManager* manager = features_.folderManager.get()) manager->openSyncFolder(cloudId);
}

void FolderManagerAdapter::showPathInSyncFolder(const std::u16string& cloudId,
                                                const std::u16string& path) {
  if (FolderManager* manager = features_.folderManager.get()) {
    manager->showPathInSyncFolder(cloudId, path);
  }
}

bool FolderManagerAdapter::initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                                              const std::u16string& bucketId) {
  FolderManager* manager = features_.folderManager.get();
  return manager != nullptr &&
         manager->initFoldersForUser(UserProfile{user.email, user.userId, user.accountType}, clouds,
                                     bucketId);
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

StoreRead StoredSyncRecords::readSyncFolderPath(const std::u16string& cloudId,
                                                std::u16string& path) {
  FileSyncDataManager* store = features_.store.get();
  return store != nullptr ? store->getSyncFolderPathForCloudId(cloudId, path) : StoreRead::kFailed;
}

}  // namespace filespanel
