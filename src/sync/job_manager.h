// JobManager: builds and sends the requests that create, enable, disable, restart and destroy the
// sync engine's job of a cloud and that ask it for status, quota, URLs and paths.
//
// Every request is a "message" document that starts with the job header (userid, cloudid,
// requestid, job "files", type) and goes to the engine ("DRFW") through the controller's command
// sender, after waiting up to ten one-second rounds for the engine's authorization. Shared between
// handler threads: the profile copy is guarded by mutex_, and no lock is held while waiting or
// sending.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "cloud/cloud_record.h"
#include "foundation/mutex.h"
#include "plugin/command_center_sender.h"
#include "plugin/host_callbacks.h"
#include "sync/job_folders.h"

namespace filespanel {

inline constexpr const char16_t* kJobName = u"files";
inline constexpr const char16_t* kDefaultPersistencePolicy = u"default";
inline constexpr int kAuthorizationWaitRounds = 10;

// The parts of the signed-in user's profile the requests use.
struct UserProfileCopy {
  std::u16string email;
  std::u16string userId;
  std::u16string accountType;
};

class JobManager {
 public:
  // Asked (with the cloud id) when create job could not have the sync folder.
  using FolderCreationFailed = std::function<void(const std::u16string& cloudId)>;

  // `sender` exists from the start and sends nothing until the host's initialization connects it.
  JobManager(const HostCallbacks* callbacks, const CommandCenterSender& sender,
             const std::atomic<bool>& isDriftwellAuthorized,
             FolderCreationFailed folderCreationFailed);

  void setProfile(UserProfileCopy profile);
  UserProfileCopy profile() const;

  // Each answers true when the request was sent.
  bool createJob(const std::u16string& cloudId, const std::u16string& requestId,
                 const std::u16string& syncUrl, const std::u16string& viewUrl,
                 const std::u16string& persistencePolicy, const CloudRecord& cloud,
                 JobFolders& folders);
  bool destroyJob(const std::u16string& cloudId, const std::u16string& requestId);
  bool enableJob(const std::u16string& cloudId, const std::u16string& requestId);
  bool disableJob(const std::u16string& cloudId, const std::u16string& requestId);
  // `action` is "restorefiles" or "recommence"; false without sending when the folder is missing
  // and cannot be created.
  bool restartJob(const std::u16string& cloudId, const std::u16string& requestId,
                  const std::u16string& action, JobFolders& folders);
  bool getQuota(const std::u16string& cloudId, const std::u16string& requestId);
  bool getStatus(const std::u16string& cloudId, const std::u16string& requestId);
  // No `path` element for the action "viewarchive".
  bool getUrl(const std::u16string& cloudId, const std::u16string& requestId,
              const std::u16string& action, const std::u16string& path);
  // The URL travels percent-encoded.
  bool getPath(const std::u16string& cloudId, const std::u16string& requestId,
               const std::u16string& url);

 private:
  struct Field {
    std::u16string name;
    std::u16string text;
  };
  // A `cloudparameters` element with its own children goes after the fields before `nestedAt`.
  bool send(const std::u16string& type, const std::u16string& cloudId,
            const std::u16string& requestId, const std::vector<Field>& fields,
            const std::vector<Field>& cloudParameters, size_t nestedAt, int32_t level,
            const char16_t* logText);

  const HostCallbacks* callbacks_;
  const CommandCenterSender& sender_;
  const std::atomic<bool>& isDriftwellAuthorized_;
  FolderCreationFailed folderCreationFailed_;

  mutable Mutex mutex_;
  UserProfileCopy profile_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
