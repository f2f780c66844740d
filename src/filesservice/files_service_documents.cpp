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

void appendCloudsElement(MarkupWriter& document, const CloudMap& clouds,
                         PanelPreferences& preferences) {
  if (clouds.empty()) return;
  document.open(u"clouds");
  for (const auto& [id, record] : clouds) {
    const CloudPreference preference = existingCloudPreference(preferences, id);
    document.open(u"cloud");
    document.add(u"id", id);
    document.add(u"name", record.name);
    document.add(u"folderLocation", preference.folderLocation);
    document.add(u"syncPref", preference.syncPreference);
    if (id != kPublicCloudIdentifier) {
      document.add(u"syncUrl", record.filesSyncUri);
      document.add(u"viewUrl", record.fileViewUri);
      document.add(u"storageUrl", record.filesStorageUri);
      document.add(u"quota", record.quota);
      document.add(u"jump", record.jump);
      document.add(u"shareLink", record.sharelink);
      document.add(u"jumpTargetClientId", record.jumpTargetClientId);
    }
    document.close();
  }
  document.close();
}

}  // namespace filespanel
