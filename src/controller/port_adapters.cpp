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

bool StoredSyncRecords::readSyncStatus(const std::u16string& cloudId, std::u16string& status) {
  FileSyncDataManager* store = features_.store.get();
  return store != nullptr && store->getSyncStatusForCloudId(cloudId, status);
}

void StoredSyncRecords::storeSyncStatus(const std::u16string& cloudId,
                                        const std::u16string& status) {
  if (FileSyncDataManager* store = features_.store.get()) {
    store->setSyncStatusForCloudId(cloudId, status);
  }
}

bool StoredSyncRecords::readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) {
  FileSyncDataManager* store = features_.store.get();
  return store != nullptr && store->getSyncFolderPathForCloudId(cloudId, path);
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
  for (const char16_t* kind : {kFailedConnectivity, kFailedUnauthorized, kFailedGeneric}) {
    f.jobs.takeFailedEnables(kind);
  }
  f.statusIntake.clear();
}

void SessionRecordsAdapter::closeStore() {
  if (FileSyncDataManager* store = features_.store.get()) store->closeDatabase();
}

}  // namespace filespanel
