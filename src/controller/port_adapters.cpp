/*
 * Turns calls on the features' ports into calls on the graph's objects, reshaping arguments where
 * the two sides differ and handing results back unchanged. Calls go to the host, the UI channel,
 * the session, the folder manager or the store, whichever owns the answer. PanelSession is only
 * forward-declared in the adapters' header, so panel_features.h is included here for its full
 * definition.
 */
#include "controller/port_adapters.h"

#include "controller/panel_features.h"
#include "host/analytics_event.h"
#include "host/container_messages.h"
#include "host/preference_requests.h"

namespace filespanel {

// The caller picks the delivery mode, and the UI channel's result goes back to it unchanged.
bool CloudModelAdapter::sendToUI(const std::u16string& name, const std::u16string& data,
                                 UiDelivery delivery) {
  return ui_.send(name, data, delivery);
}

void CloudModelAdapter::sendAnalyticsEvent(
    const std::u16string& eventCode,
    const std::vector<std::pair<std::u16string, std::u16string>>& parameters) {
  // The parameters are copied as given, so their order and any repeated keys are kept.
  AnalyticsEvent event;
  event.eventCode = eventCode;
  event.parameters = parameters;
  // The namespace qualifier is needed: inside this class the plain name finds the member function,
  // which hides the free function that takes the host. The same holds for the other qualified
  // calls below.
  filespanel::sendAnalyticsEvent(host_, event);
}

// Goes through the command sender of links_, while broadcastToAllPanels goes straight to the host.
void CloudModelAdapter::broadcast(const std::u16string& name, const std::u16string& data) {
  links_.commandSender().broadcast(name, data);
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

// Looked up on each call, so it gives whatever text the localization holds at that moment.
std::u16string CloudModelAdapter::publicCloudName() {
  return localization_.text(TextKey::PublicCloudName);
}

// Asks the session each time and keeps no copy. The cloud model is constructed before the session,
// so its constructor must not call this.
bool CloudModelAdapter::isPublicCloudAllowed() { return session_.isPublicCloudUsable(); }

bool FolderManagerAdapter::ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) {
  return manager_.ensureSyncFolder(cloudId, path);
}

// The manager does not know the cloud list, so the current ids are fetched from the cloud model on
// every call.
bool FolderManagerAdapter::needsFolderRelocation() {
  return manager_.needsFolderRelocation(clouds_.getCloudIds());
}

// Passes no ids, unlike needsFolderRelocation: the manager works from what it already holds.
bool FolderManagerAdapter::relocateSyncFolders() { return manager_.relocateFoundFolders(); }

void FolderManagerAdapter::openSyncFolder(const std::u16string& cloudId) {
  manager_.openSyncFolder(cloudId);
}

void FolderManagerAdapter::showPathInSyncFolder(const std::u16string& cloudId,
                                                const std::u16string& path) {
  manager_.showPathInSyncFolder(cloudId, path);
}

bool FolderManagerAdapter::initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                                              const std::u16string& bucketId) {
  // Converts the session's copy of the user into the store's type. The values are matched by
  // position, so their order must follow UserProfile.
  return manager_.initFoldersForUser(UserProfile{user.email, user.userId, user.accountType}, clouds,
                                     bucketId);
}

bool FolderManagerAdapter::updateCurrentUserCloudsData(const CloudNames& clouds) {
  // Goes to the store directly; the folder manager takes no part in this update.
  return store_.updateCurrentUserCloudsData(clouds);
}

void FolderManagerAdapter::hideSyncFolders(const std::vector<std::u16string>& cloudIds) {
  manager_.hideSyncFolders(cloudIds);
}

void HostStoreAnalytics::sendEvent(const std::u16string& eventName,
                                   const std::map<std::u16string, std::u16string>& parameters) {
  AnalyticsEvent event;
  event.eventCode = eventName;
  // The map becomes a list of pairs sorted by key, without duplicates: {b: 2, a: 1} is sent as
  // a=1, then b=2.
  event.parameters.assign(parameters.begin(), parameters.end());
  sendAnalyticsEvent(host_, event);
}

std::u16string CloudFolderRecordsAdapter::activeCloudId() {
  return clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
}

void CloudFolderRecordsAdapter::recordSyncFolderPath(const std::u16string& cloudId,
                                                     const std::u16string& path) {
  // Reads the cloud's whole record, changes the folder and writes it back, so its other
  // preferences keep their values. Storing a new record with just the path would reset them.
  CloudPreference preference = preferences_.cloudPreference(cloudId);
  preference.folderLocation = path;
  preferences_.setCloudPreference(cloudId, preference);
}

// The status comes back through the reference, and the StoreRead result tells the caller how the
// read went.
StoreRead StoredSyncRecords::readSyncStatus(const std::u16string& cloudId, std::u16string& status) {
  return store_.getSyncStatusForCloudId(cloudId, status);
}

// The port returns nothing, so a caller cannot learn from this call whether the status was stored.
void StoredSyncRecords::storeSyncStatus(const std::u16string& cloudId,
                                        const std::u16string& status) {
  store_.setSyncStatusForCloudId(cloudId, status);
}

// Hands the whole list to the store in one call instead of writing cloud by cloud.
void StoredSyncRecords::storeSyncStatuses(const SyncStatusList& statuses) {
  store_.setSyncStatusesForCloudIds(statuses);
}

StoreRead StoredSyncRecords::readSyncFolderPath(const std::u16string& cloudId,
                                                std::u16string& path) {
  return store_.getSyncFolderPathForCloudId(cloudId, path);
}

}  // namespace filespanel
