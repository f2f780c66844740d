#include "sync/job_manager.h"

#include <cstdint>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/markup_writer.h"
#include "foundation/text_utils.h"
#include "sync/flag_wait.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"JobManager";

bool isPublicCloud(const std::u16string& cloudId) { return cloudId == kPublicCloudIdentifier; }

// The engine starts a job over an empty existing folder without the state it may have kept.
bool isExistingEmptyFolder(const std::u16string& path) {
  return !path.empty() && IsEmptyDirectory(path);
}

}  // namespace

JobManager::JobManager(const HostCallbacks* callbacks, const CommandCenterSender& sender,
                       const std::atomic<bool>& isDriftwellAuthorized,
                       FolderCreationFailed folderCreationFailed)
    : callbacks_(callbacks),
      sender_(sender),
      isDriftwellAuthorized_(isDriftwellAuthorized),
      folderCreationFailed_(std::move(folderCreationFailed)) {}

void JobManager::setProfile(UserProfileCopy profile) {
  MutexLock lock(mutex_);
  profile_ = std::move(profile);
}

// Returns a copy, so the lock is released before send builds the message, waits or sends.
UserProfileCopy JobManager::profile() const {
  MutexLock lock(mutex_);
  return profile_;
}

bool JobManager::send(const std::u16string& type, const std::u16string& cloudId,
                      const std::u16string& requestId, const std::vector<Field>& fields,
                      const std::vector<Field>& cloudParameters, size_t nestedAt, int32_t level,
                      const char16_t* logText) {
  // Written straight as text: a sign-in sends one request per cloud, and a document per request
  // cost more than the rest of the request's way out.
  MarkupWriter message(u"message");
  message.add(u"userid", profile().userId);
  message.add(u"cloudid", cloudId);
  message.add(u"requestid", requestId);
  message.add(u"job", kJobName);
  message.add(u"type", type);
  for (size_t i = 0; i <= fields.size(); ++i) {
    if (i == nestedAt) {
      message.open(u"cloudparameters");
      for (const Field& parameter : cloudParameters) message.add(parameter.name, parameter.text);
      message.close();
    }
    if (i < fields.size()) message.add(fields[i].name, fields[i].text);
  }
  const std::u16string xml = message.finish();
  if (xml.empty()) {
    writeLog(callbacks_->log(), kLogWarning, kComponentPanel, kTag,
             u"Could not build the %s request for cloudId : %s", type, cloudId);
    return false;
  }
  waitForFlag(isDriftwellAuthorized_, kAuthorizationWaitRounds);
  writeLog(callbacks_->log(), level, kComponentPanel, kTag, logText, cloudId, xml);
  return sender_.sendToDriftwell(type, xml);
}

bool JobManager::createJob(const std::u16string& cloudId, const std::u16string& requestId,
                           const std::u16string& syncUrl, const std::u16string& viewUrl,
                           const std::u16string& persistencePolicy, const CloudRecord& cloud,
                           JobFolders& folders) {
  std::u16string localPath;
  // The folder comes first because its path is part of the request. On failure the callback learns
  // the cloud id and nothing is sent.
  if (!folders.ensureSyncFolder(cloudId, localPath)) {
    writeLog(callbacks_->log(), kLogTrace, kComponentPanel, kTag,
             u"Showing folder creation failed dialog from job manager");
    if (folderCreationFailed_) folderCreationFailed_(cloudId);
    return false;
  }
  const bool isPublic = isPublicCloud(cloudId);
  std::vector<Field> fields{{u"remotepath", u"/files"}, {u"localpath", localPath}};
  if (!isPublic) {
    fields.push_back({u"syncurl", syncUrl});
    fields.push_back({u"viewurl", viewUrl});
  }
  // Taken before the later fields are added, which fixes the element's place: 2 for the public
  // cloud (after remotepath and localpath), 4 for others (after syncurl and viewurl too). The
  // persistence policy and the show flags therefore follow it.
  const size_t nestedAt = fields.size();
  std::vector<Field> parameters;
  if (isPublic) {
    parameters.push_back({u"sharelink", u"true"});
  } else {
    // Quota and sharelink are sent even when empty, while the two jump values are left out when
    // empty.
    parameters.push_back({u"quota", cloud.quota});
    if (!cloud.jump.empty()) parameters.push_back({u"jump", cloud.jump});
    parameters.push_back({u"sharelink", cloud.sharelink});
    if (!cloud.jumpTargetClientId.empty()) {
      parameters.push_back({u"jumptargetclientid", cloud.jumpTargetClientId});
    }
  }
  if (persistencePolicy != kDefaultPersistencePolicy) {
    fields.push_back({u"persistencepolicy", persistencePolicy});
  }
  fields.push_back({u"showstatusicons", u"true"});
  fields.push_back({u"showmenus", u"true"});
  // Checked after ensureSyncFolder, so the test sees the folder as the engine will find it.
  if (isExistingEmptyFolder(localPath)) fields.push_back({u"droplocalstate", u"true"});
  return send(u"sync.in.request.job.create", cloudId, requestId, fields, parameters, nestedAt,
              kLogInfo, u"xml to driftwell for creating job for cloudId : %s  is : %s");
}

// Carries the header alone, as do the enable, disable, quota and status requests; `requestId` is
// the caller's to choose.
bool JobManager::destroyJob(const std::u16string& cloudId, const std::u16string& requestId) {
  return send(u"sync.in.request.job.destroy", cloudId, requestId, {}, {}, SIZE_MAX, kLogFine,
              u"xml to driftwell for destroying job for cloudId : %s  is : %s");
}

bool JobManager::enableJob(const std::u16string& cloudId, const std::u16string& requestId) {
  return send(u"sync.in.request.job.enable", cloudId, requestId, {}, {}, SIZE_MAX, kLogFine,
              u"xml to driftwell for enabling job for cloudId : %s  is : %s");
}

bool JobManager::disableJob(const std::u16string& cloudId, const std::u16string& requestId) {
  return send(u"sync.in.request.job.disable", cloudId, requestId, {}, {}, SIZE_MAX, kLogFine,
              u"xml to driftwell for disabling job for cloudId : %s  is : %s");
}

// The folder's path is not sent; ensureSyncFolder is called only to have the folder in place.
// Unlike createJob, a failure here does not call folderCreationFailed_, so the caller must act on
// the false result.
bool JobManager::restartJob(const std::u16string& cloudId, const std::u16string& requestId,
                            const std::u16string& action, JobFolders& folders) {
  std::u16string localPath;
  if (!folders.ensureSyncFolder(cloudId, localPath)) return false;
  return send(u"sync.in.request.job.restart", cloudId, requestId, {{u"action", action}}, {},
              SIZE_MAX, kLogFine, u"xml to driftwell for restarting job for cloudId : %s  is : %s");
}

bool JobManager::getQuota(const std::u16string& cloudId, const std::u16string& requestId) {
  return send(u"sync.in.request.job.getquota", cloudId, requestId, {}, {}, SIZE_MAX, kLogFine,
              u"xml to driftwell for getting quota for job for cloudId : %s  is : %s");
}

bool JobManager::getStatus(const std::u16string& cloudId, const std::u16string& requestId) {
  return send(u"sync.in.request.job.getstatus", cloudId, requestId, {}, {}, SIZE_MAX, kLogFine,
              u"xml to driftwell for getting status for job for cloudId : %s  is : %s");
}

bool JobManager::getUrl(const std::u16string& cloudId, const std::u16string& requestId,
                        const std::u16string& action, const std::u16string& path) {
  std::vector<Field> fields{{u"action", action}};
  // The path goes in as the caller gave it, without the percent-encoding that getPath applies to
  // its URL.
  if (action != u"viewarchive") fields.push_back({u"path", path});
  return send(u"sync.in.request.job.geturl", cloudId, requestId, fields, {}, SIZE_MAX, kLogFine,
              u"xml to driftwell for getting url for job for cloudId : %s  is : %s");
}

bool JobManager::getPath(const std::u16string& cloudId, const std::u16string& requestId,
                         const std::u16string& url) {
  // UrlEncode works in place, hence the copy of the caller's string.
  std::u16string encoded = url;
  UrlEncode(encoded);
  return send(u"sync.in.request.job.getpath", cloudId, requestId, {{u"url", encoded}}, {}, SIZE_MAX,
              kLogFine,
              u"xml to driftwell for getting path requested by homePanel for job for cloudId : "
              u"%s  is : %s");
}

}  // namespace filespanel
