/*
 * Builds the XML that the files service sends. The response builder creates and finishes a whole
 * document, while the clouds appender adds to one that its caller still has to finish, joining
 * each cloud record with its stored preference.
 */
#include "filesservice/files_service_documents.h"

namespace filespanel {
// Fixed wire texts: the element names and status words are what other products read.

std::u16string buildFilesServiceResponse(const FilesServiceResponse& response) {
  // The status alone decides whether an error element appears; error texts set in a success are
  // ignored. A success with id "7", sync "on" and no cloud gives request-id, status and sync.
  const bool failed = response.status == ResponseStatus::kFailure;
  PayloadBuilder document(u"response");
  document.add(u"request-id", response.requestId);
  document.add(u"status", failed ? u"failure" : u"success");
  if (!response.sync.empty()) document.add(u"sync", response.sync);
  if (!response.cloudId.empty()) document.add(u"cloud-id", response.cloudId);
  if (failed) {
    XMLNode error = document.add(u"error", u"");
    document.add(error, u"id", response.errorId);
    document.add(error, u"msg", response.errorMessage);
  }
  return document.finish();
}

CloudPreference existingCloudPreference(PanelPreferences& preferences,
                                        const std::u16string& cloudId) {
  return preferences.hasCloudPreference(cloudId) ? preferences.cloudPreference(cloudId)
                                                 : CloudPreference();
}

void appendCloudsElement(PayloadBuilder& document, const XMLNode& parent, const CloudMap& clouds,
                         PanelPreferences& preferences) {
  if (clouds.empty()) return;
  XMLNode list = document.add(parent, u"clouds", u"");
  for (const auto& [id, record] : clouds) {
    // A cloud without a preference is still listed, with its folderLocation and syncPref taken
    // from a default preference.
    const CloudPreference preference = existingCloudPreference(preferences, id);
    XMLNode cloud = document.add(list, u"cloud", u"");
    document.add(cloud, u"id", id);
    document.add(cloud, u"name", record.name);
    document.add(cloud, u"folderLocation", preference.folderLocation);
    document.add(cloud, u"syncPref", preference.syncPreference);
    // The public cloud's element ends here with four children; the others get seven more.
    if (id == kPublicCloudIdentifier) continue;
    document.add(cloud, u"syncUrl", record.filesSyncUri);
    document.add(cloud, u"viewUrl", record.fileViewUri);
    document.add(cloud, u"storageUrl", record.filesStorageUri);
    document.add(cloud, u"quota", record.quota);
    document.add(cloud, u"jump", record.jump);
    document.add(cloud, u"shareLink", record.sharelink);
    document.add(cloud, u"jumpTargetClientId", record.jumpTargetClientId);
  }
}

}  // namespace filespanel
