// FolderManager: the signed-in user's sync folders on disk. At sign-in it moves the folders that
// are not where the user wanted them, brings the store's records up to date with the user's
// clouds and the public bucket, and shows each folder with its icon and favorite; at sign-out it
// hides them. It creates a missing folder when the sync engine asks for one, moves the folders to
// a location the user chose (rename, else copy and delete), and opens them.
//
// A move never replaces or merges into what occupies its target: a folder another user owns is
// renamed aside, an unknown one is archived, and a folder that cannot be moved stays where it is,
// with its cloud in the failure set. Shared between threads: the profile copy and the failure set
// are guarded; the folder work runs on the caller's thread and holds no lock while it moves,
// waits or calls a port.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/log_sink.h"
#include "foundation/mutex.h"
#include "store/file_sync_data_manager.h"
#include "store/folder_links.h"
#include "store/store_analytics.h"

namespace filespanel {

struct UserProfile {
  std::u16string email;
  std::u16string userId;
  std::u16string accountType;
};

// One cloud's folder to go into `location` (the folder that is to hold it).
struct FolderMove {
  std::u16string cloudId;
  std::u16string location;
  bool operator==(const FolderMove&) const = default;
};

// Whether a move also stores its location as the cloud's custom one, as a move the user chose does.
enum class CustomLocations { kKeep, kUpdate };

class FolderManager {
 public:
  // The lines tagged "FolderManager" go to the host's log callback, read when a line is written
  // (none for null callbacks); `analytics` sends the bucket failure event.
  FolderManager(FileSyncDataManager& store, FolderLinks& links, const HostCallbacks* callbacks,
                StoreAnalytics& analytics);
  FolderManager(const FolderManager&) = delete;
  FolderManager& operator=(const FolderManager&) = delete;

  // Called once the profile is the store's current user. `clouds` maps cloud id → cloud name.
  // False when the profile is empty or the records could not be brought up to date. The folders
  // that could not be moved are reported, then forgotten: the next run starts afresh.
  bool initFoldersForUser(const UserProfile& profile,
                          const std::map<std::u16string, std::u16string>& clouds,
                          const std::u16string& publicBucketId);
  // Sets every cloud of the user back to favorite "yes" when a different user signed in last;
  // true when it did.
  bool resetFavoritesIfUserChanged();
  // The clouds whose folder is not in its wanted location (the custom one, else the user profile
  // folder); true when there is any.
  bool collectFolderMoves(const std::vector<std::u16string>& cloudIds,
                          std::vector<FolderMove>& moves);
  // Whether any of `cloudIds`' folders is not in its wanted location; the moves found are kept for
  // the relocation that follows, which carries out exactly those.
  bool needsFolderRelocation(const std::vector<std::u16string>& cloudIds);
  // Moves the folders the last question found; false when any could not be moved.
  bool relocateFoundFolders();
  // True when the cloud has a folder and that folder's parent is not `location`.
  bool isSyncFolderElsewhere(const std::u16string& cloudId, const std::u16string& location);
  // Moves each cloud's folder into its location, with sign-out and quitting disabled meanwhile.
  // False when any folder could not be moved; those clouds make up the failure set.
  bool moveSyncFolders(std::vector<FolderMove> moves, CustomLocations customLocations);
  // The cloud's folder in `path`, created (with its favorite) when missing; false when the cloud
  // has no folder record or the folder cannot be had.
  bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path);
  // Hides each cloud's folder and removes its favorite; false when a folder could not be hidden.
  bool hideSyncFolders(const std::vector<std::u16string>& cloudIds);
  bool openSyncFolder(const std::u16string& cloudId);
  // Opens the folder `relativePath` names inside the cloud's folder, or the folder holding it when
  // it names a file. Refuses anything that resolves outside the cloud's folder: an absolute path,
  // a ".." that climbs out, or a link that points out.
  bool openPathInSyncFolder(const std::u16string& cloudId, const std::u16string& relativePath);
  // The same for a path that may also come in full (the recent files do; the engine's are relative
  // to the folder): only a full path below the cloud's folder is taken as inside it.
  bool showPathInSyncFolder(const std::u16string& cloudId, const std::u16string& path);

  std::set<std::u16string> failedMoves() const;
  void clearFailedMoves();
  UserProfile profile() const;

 private:
  enum class MoveOutcome { kSkipped, kMoved, kFailed };

  template <typename... Args>
  void log(int32_t level, const char16_t* format, const Args&... args) const {
    writeLog(callbacks_ != nullptr ? callbacks_->log() : nullptr, level, kComponentPanel,
             u"FolderManager", format, args...);
  }

  bool setUpFoldersForUser(const UserProfile& profile,
                           const std::map<std::u16string, std::u16string>& clouds,
                           const std::u16string& publicBucketId);
  MoveOutcome moveOneFolder(const FolderMove& move);
  // Moves `currentPath` to the free `newPath`: a rename, else a copy and a delete. `cleanUpFailed`
  // tells that the copy is in place but the old folder could not be removed.
  bool relocate(const std::u16string& currentPath, const std::u16string& newPath,
                std::u16string& finalPath, bool& cleanUpFailed);
  // False when `newPath` would be inside the cloud's own folder, or would share or nest with the
  // folder of another of the user's clouds.
  bool keepsFoldersApart(const std::u16string& cloudId, const std::u16string& currentPath,
                         const std::u16string& newPath);
  void recordMovedFolder(const std::u16string& cloudId, const std::u16string& oldPath,
                         const std::u16string& newPath, const std::u16string& location);
  void addFailure(const std::u16string& cloudId);

  FileSyncDataManager& store_;
  FolderLinks& links_;
  const HostCallbacks* const callbacks_;
  StoreAnalytics& analytics_;

  mutable Mutex mutex_;
  UserProfile profile_ GUARDED_BY(mutex_);
  std::set<std::u16string> failedMoves_ GUARDED_BY(mutex_);
  std::vector<FolderMove> foundMoves_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
