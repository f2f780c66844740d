// UserFolders: what the session asks of the folder manager and the local store when a user signs
// in, when the user's clouds change and when the user signs out: the user's records and sync
// folders brought in line with the cloud list, and the folders hidden again.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/unbound_notice.h"
#include "sync/job_manager.h"

namespace filespanel {

// Cloud id to cloud name, in the cloud list's order.
using CloudNames = std::map<std::u16string, std::u16string>;

class UserFolders {
 public:
  virtual ~UserFolders() = default;
  // The signed-in user's records, buckets and folders; false when they could not be set up.
  virtual bool initFoldersForUser(const UserProfileCopy& user, const CloudNames& clouds,
                                  const std::u16string& bucketId) = 0;
  // The user's clouds stored in filesync.db, their folders following new names.
  virtual bool updateCurrentUserCloudsData(const CloudNames& clouds) = 0;
  // Hides each cloud's sync folder and removes its favorite.
  virtual void hideSyncFolders(const std::vector<std::u16string>& cloudIds) = 0;
};

// Until a folder manager is bound no user's folders can be set up, so no sign-in completes.
class UnboundUserFolders : public UserFolders {
 public:
  explicit UnboundUserFolders(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool initFoldersForUser(const UserProfileCopy& user, const CloudNames&,
                          const std::u16string&) override {
    notice_.skipped(u"initFoldersForUser", user.userId);
    return false;
  }
  bool updateCurrentUserCloudsData(const CloudNames&) override {
    notice_.skipped(u"updateCurrentUserCloudsData", u"");
    return false;
  }
  void hideSyncFolders(const std::vector<std::u16string>&) override {
    notice_.skipped(u"hideSyncFolders", u"");
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
