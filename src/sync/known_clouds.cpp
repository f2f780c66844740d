#include "sync/known_clouds.h"

#include "sync/unknown_cloud_notice.h"

namespace filespanel {
namespace {
constexpr const char16_t* kTag = u"FilesAppUIDriftwellMessageProcessor";
}  // namespace

KnownClouds::KnownClouds(CloudModel& clouds, SyncJobRecords& jobs, const HostCallbacks* callbacks)
    : clouds_(clouds), jobs_(jobs), unknownClouds_(callbacks, kTag, kUnknownCloudNotice) {}

bool KnownClouds::admits(const char16_t* kind, const std::u16string& cloudId, Concerns concerns) {
  if (jobs_.hasJobOrRequest(cloudId)) return true;
  if (concerns == Concerns::kCloud && clouds_.listsCloud(cloudId)) return true;
  unknownClouds_.note(kind, cloudId);
  return false;
}

}  // namespace filespanel
