#include "store/folder_manager.h"

#include <iterator>
#include <map>
#include <utility>

#include "foundation/file_utils.h"
#include "store/sync_folder_renames.h"

namespace filespanel {
namespace {

std::u16string userProfileFolder() {
  std::u16string folder;
  GetKnownFolderPath(KnownFolder::kUserProfile, folder);
  return folder;
}

// An empty result means there is no parent, which also ends the climb in firstMissingFolder.
std::u16string parentOf(const std::u16string& path) {
  std::u16string parent = path;
  return RemoveFileSpec(parent) ? parent : std::u16string();
}

std::u16string withoutTrailingSeparators(const std::u16string& path) {
  std::u16string trimmed = path;
  if (!trimmed.empty()) NormalizePathSeparators(trimmed);
  return trimmed;
}

// Looks keys up in a map that they mostly walk in its own order, as a sign-in's cloud ids walk the
// tables read for all of them: the entry after the last one found is tried first, so most keys
// cost one comparison instead of a search among ids that share a long head.
class KeyedWalk {
 public:
  explicit KeyedWalk(const std::map<std::u16string, std::u16string>& map)
      : map_(map), next_(map.begin()) {}
  const std::u16string* find(const std::u16string& key) {
    auto found = next_ != map_.end() && next_->first == key ? next_ : map_.find(key);
    if (found == map_.end()) return nullptr;
    next_ = std::next(found);
    return &found->second;
  }

 private:
  const std::map<std::u16string, std::u16string>& map_;
  std::map<std::u16string, std::u16string>::const_iterator next_;
};

// The outermost folder of `path` that does not exist yet: what a copy to `path` creates.
std::u16string firstMissingFolder(const std::u16string& path) {
  std::u16string missing = path;
  // With only /mnt present, /mnt/a/b/c climbs to /mnt/a/b and then /mnt/a, where it stops because
  // /mnt exists. If the direct parent exists, the path itself is returned.
  for (std::u16string parent = parentOf(missing); !parent.empty() && !PathExists(parent);
       parent = parentOf(missing)) {
    missing = parent;
  }
  return missing;
}

// Sign-out and quitting stay off for exactly as long as this lives.
class SignOutAndQuitPause {
 public:
  explicit SignOutAndQuitPause(PortSlot<SignOutAndQuit>& slot) : port_(slot.get()) {
    port_->disableSignOut();
    port_->disableQuit();
  }
  ~SignOutAndQuitPause() {
    port_->enableSignOut();
    port_->enableQuit();
  }
  // A copy would switch sign-out and quitting back on at its own end, while the first pause still
  // runs.
  SignOutAndQuitPause(const SignOutAndQuitPause&) = delete;
  SignOutAndQuitPause& operator=(const SignOutAndQuitPause&) = delete;

 private:
  // Held from the start so that the port that was disabled is the one enabled again, even if the
  // slot is bound to another meanwhile.
  std::shared_ptr<SignOutAndQuit> port_;
};

}  // namespace

FolderManager::FolderManager(FileSyncDataManager& store, FolderLinks& links,
                             const HostCallbacks* callbacks, StoreAnalytics& analytics)
    : store_(store), links_(links), callbacks_(callbacks), analytics_(analytics) {}

std::set<std::u16string> FolderManager::failedMoves() const {
  MutexLock lock(mutex_);
  // Returns a copy, so callers can walk it without holding the mutex.
  return failedMoves_;
}

void FolderManager::clearFailedMoves() {
  MutexLock lock(mutex_);
  failedMoves_.clear();
}

UserProfile FolderManager::profile() const {
  MutexLock lock(mutex_);
  return profile_;
}

void FolderManager::addFailure(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  failedMoves_.insert(cloudId);
}

bool FolderManager::initFoldersForUser(const UserProfile& profile,
                                       const std::map<std::u16string, std::u16string>& clouds,
                                       const std::u16string& publicBucketId) {
  const bool ready = setUpFoldersForUser(profile, clouds, publicBucketId);
  clearFailedMoves();
  return ready;
}

bool FolderManager::setUpFoldersForUser(const UserProfile& profile,
                                        const std::map<std::u16string, std::u16string>& clouds,
                                        const std::u16string& publicBucketId) {
  {
    MutexLock lock(mutex_);
    profile_ = profile;
  }
  if (profile.userId.empty()) {
    log(kLogInfo, u"Folder initialization failed due to empty user profile");
    return false;
  }
  std::vector<std::u16string> cloudIds;
  cloudIds.reserve(clouds.size());
  for (const auto& entry : clouds) cloudIds.push_back(entry.first);
  std::vector<FolderMove> moves;
  if (collectFolderMoves(cloudIds, moves)) moveSyncFolders(moves, CustomLocations::kKeep);

  // A folder that could not be moved keeps its name and place until the user sees the failure.
  std::map<std::u16string, std::u16string> remaining = clouds;
  const std::set<std::u16string> failed = failedMoves();
  for (const std::u16string& cloudId : failed) remaining.erase(cloudId);
  const FileSyncDataManager::SignInRecords recorded =
      store_.updateCloudsAndBucketForCurrentUser(remaining, publicBucketId);
  if (recorded == FileSyncDataManager::SignInRecords::kCloudsFailed) {
    log(kLogError, u"Failed in update Current user cloud data");
    return false;
  }
  if (recorded == FileSyncDataManager::SignInRecords::kBucketFailed) {
    log(kLogError, u"Failed in update bucket id for Current user");
    analytics_.sendEvent(u"HUBC_USER_UPDATE_BUCKET_FAILED", {});
    return false;
  }
  resetFavoritesIfUserChanged();

  const std::u16string activeCloudId = links_.clouds->activeCloudId();
  const auto favorites = links_.favorites.get();
  std::map<std::u16string, std::u16string> syncFolders;
  const bool readAll = store_.getSyncFolderPathsForCurrentUser(syncFolders);
  for (const std::u16string& cloudId : cloudIds) {
    std::u16string path;
    if (readAll) {
      const auto folder = syncFolders.find(cloudId);
      if (folder == syncFolders.end()) continue;
      path = folder->second;
    } else if (store_.getSyncFolderPathForCloudId(cloudId, path) != StoreRead::kFound) {
      continue;
    }
    UnhideDirectory(path);
    if (!PathExists(path)) continue;
    if (cloudId != activeCloudId) favorites->setOfflineFolderIcon(path);
    favorites->createFavorite(path, cloudId);
  }
  store_.saveActiveUserId();
  if (!failed.empty()) links_.reports->showMoveFailure(failed);
  return true;
}

bool FolderManager::resetFavoritesIfUserChanged() {
  std::u16string lastUserId;
  if (store_.getActiveUserId(lastUserId) == StoreRead::kFailed) {
    // Not knowing who signed in last is no reason to ask for every favorite again.
    log(kLogWarning,
        u"Favorites are not reset as the user id of an earlier sign-in could not be "
        u"read");
    return false;
  }
  const std::u16string userId = profile().userId;
  if (lastUserId.empty()) {
    log(kLogInfo, u"Favorites are not reset as no user id of an earlier sign-in is stored");
    return false;
  }
  if (lastUserId == userId) {
    log(kLogInfo, u"Ignore the creation of favorites as the same user has been signedIn again");
    return false;
  }
  store_.resetFavoritesForCurrentUser();
  return true;
}

bool FolderManager::needsFolderRelocation(const std::vector<std::u16string>& cloudIds) {
  std::vector<FolderMove> moves;
  const bool needed = collectFolderMoves(cloudIds, moves);
  MutexLock lock(mutex_);
  foundMoves_ = std::move(moves);
  return needed;
}

bool FolderManager::relocateFoundFolders() {
  std::vector<FolderMove> moves;
  {
    MutexLock lock(mutex_);
    moves.swap(foundMoves_);
  }
  return moveSyncFolders(std::move(moves), CustomLocations::kKeep);
}

bool FolderManager::isSyncFolderElsewhere(const std::u16string& cloudId,
                                          const std::u16string& location) {
  std::u16string path;
  if (store_.getSyncFolderPathForCloudId(cloudId, path) != StoreRead::kFound) return false;
  // Only a trailing separator is forgiven: "/home/u/" is the folder "/home/u".
  return withoutTrailingSeparators(parentOf(path)) != withoutTrailingSeparators(location);
}

bool FolderManager::collectFolderMoves(const std::vector<std::u16string>& cloudIds,
                                       std::vector<FolderMove>& moves) {
  const std::u16string profileFolder = userProfileFolder();
  const std::u16string profileTrimmed = withoutTrailingSeparators(profileFolder);
  // A sign-in checks every cloud of the user, so both tables are read once for all of them; when
  // either read fails, each cloud is looked up on its own.
  std::map<std::u16string, std::u16string> customLocations;
  std::map<std::u16string, std::u16string> syncFolders;
  const bool readAll = store_.getCustomFolderPathsForCurrentUser(customLocations) &&
                       store_.getSyncFolderPathsForCurrentUser(syncFolders);
  KeyedWalk customWalk(customLocations);
  KeyedWalk folderWalk(syncFolders);
  std::u16string location;
  std::u16string current;
  std::u16string parent;  // the buffers are kept from one cloud to the next
  for (const std::u16string& cloudId : cloudIds) {
    const std::u16string* wanted = nullptr;  // the custom location, when there is one
    const std::u16string* folder = nullptr;  // the cloud's folder, when it has one
    if (readAll) {
      wanted = customWalk.find(cloudId);
      folder = folderWalk.find(cloudId);
    } else {
      const StoreRead custom = store_.getCustomFolderPathForCloudId(cloudId, location);
      // Without its custom location a folder's wanted place is unknown, so it is not moved.
      if (custom == StoreRead::kFailed) continue;
      if (custom == StoreRead::kFound) wanted = &location;
      if (store_.getSyncFolderPathForCloudId(cloudId, current) == StoreRead::kFound) {
        folder = &current;
      }
    }
    if (wanted != nullptr && wanted->empty()) wanted = nullptr;
    if (folder == nullptr) continue;
    // Only a trailing separator is forgiven: "/home/u/" is the folder "/home/u".
    parent = *folder;
    if (!RemoveFileSpec(parent)) parent.clear();
    if (!parent.empty()) NormalizePathSeparators(parent);
    if (wanted ? parent == withoutTrailingSeparators(*wanted) : parent == profileTrimmed) continue;
    const std::u16string& target = wanted ? *wanted : profileFolder;
    if (PathExists(*folder) && !moves.empty()) {
      moves.insert(moves.begin(), {cloudId, target});
    } else {
      moves.push_back({cloudId, target});
    }
  }
  return !moves.empty();
}

bool FolderManager::moveSyncFolders(std::vector<FolderMove> moves,
                                    CustomLocations customLocations) {
  SignOutAndQuitPause pause(links_.signOutAndQuit);
  clearFailedMoves();
  bool result = true;
  if (customLocations == CustomLocations::kUpdate) {
    const std::u16string profileFolder = userProfileFolder();
    std::vector<FolderMove> needed;
    for (const FolderMove& move : moves) {
      if (withoutTrailingSeparators(move.location) == profileFolder) {
        store_.deleteCustomFolderRecordForCloudId(move.cloudId);
      } else if (!store_.addNewRecordInCustomFolderLocationsTable(move.cloudId, move.location)) {
        addFailure(move.cloudId);
        return false;
      }
      if (!isSyncFolderElsewhere(move.cloudId, move.location)) {
        std::u16string path;
        if (store_.getSyncFolderPathForCloudId(move.cloudId, path) != StoreRead::kFound) {
          path.clear();
        }
        log(kLogInfo, u"TYF folder for cloudID: %s already existing at path: %s ", move.cloudId,
            path);
        continue;
      }
      needed.push_back(move);
    }
    moves = std::move(needed);
  }
  for (const FolderMove& move : moves) {
    if (moveOneFolder(move) == MoveOutcome::kFailed) result = false;
  }
  return result;
}

FolderManager::MoveOutcome FolderManager::moveOneFolder(const FolderMove& move) {
  std::u16string currentPath, cloudName;
  const StoreRead stored =
      store_.getCloudNameAndPathForCloudId(move.cloudId, currentPath, cloudName);
  if (stored == StoreRead::kNone) return MoveOutcome::kSkipped;
  if (stored == StoreRead::kFailed) {
    // A folder whose record could not be read stays where it is, and the user hears of it.
    addFailure(move.cloudId);
    log(kLogWarning, u"Unable to move folder - %s for CloudID - %s", currentPath, move.cloudId);
    return MoveOutcome::kFailed;
  }
  std::u16string newPath;
  const bool placed =
      AppendPath(move.location, store_.folderNameForCloud(move.cloudId, cloudName), newPath) &&
      keepsFoldersApart(move.cloudId, currentPath, newPath);
  std::u16string finalPath = newPath;
  bool moved = false;
  bool cleanUpFailed = false;
  if (placed) {
    // Nothing to carry over when there is no folder (it is created where it is now recorded) or
    // the new path names the same folder through another name of its location.
    std::u16string resolvedCurrent, resolvedNew;
    if (!PathExists(currentPath) ||
        (ResolvePath(currentPath, resolvedCurrent) && ResolvePath(newPath, resolvedNew) &&
         resolvedCurrent == resolvedNew)) {
      moved = true;
    } else if (store_.freeSyncFolderPath(newPath) && !PathExists(newPath)) {
      moved = relocate(currentPath, newPath, finalPath, cleanUpFailed) || !PathExists(currentPath);
    }
  }
  if (!moved) {
    addFailure(move.cloudId);
    log(kLogWarning, u"Unable to move folder - %s for CloudID - %s", currentPath, move.cloudId);
    return MoveOutcome::kFailed;
  }
  recordMovedFolder(move.cloudId, currentPath, finalPath, move.location);
  if (cleanUpFailed) links_.reports->showCleanUpFailedAfterMove(currentPath);
  return MoveOutcome::kMoved;
}

bool FolderManager::keepsFoldersApart(const std::u16string& cloudId,
                                      const std::u16string& currentPath,
                                      const std::u16string& newPath) {
  std::u16string resolvedNew, resolvedCurrent;
  bool apart = ResolvePath(newPath, resolvedNew);
  // Into itself: a rename is refused and a copy would never end.
  if (apart && ResolvePath(currentPath, resolvedCurrent) && resolvedNew != resolvedCurrent) {
    apart = !IsSameOrInsidePath(resolvedNew, resolvedCurrent);
  }
  std::map<std::u16string, std::u16string> folders;
  // The other folders must be known to keep clear of them.
  if (store_.getSyncFoldersForCurrentUser(folders) == StoreRead::kFailed) apart = false;
  for (auto it = folders.begin(); apart && it != folders.end(); ++it) {
    std::u16string resolvedOther;
    if (it->first == cloudId || !ResolvePath(it->second, resolvedOther)) continue;
    apart = !IsSameOrInsidePath(resolvedNew, resolvedOther) &&
            !IsSameOrInsidePath(resolvedOther, resolvedNew);
  }
  if (!apart) {
    log(kLogWarning,
        u"Not moving the sync folder of CloudID - %s to %s: it would lie in or around another sync "
        u"folder",
        cloudId, newPath);
  }
  return apart;
}

bool FolderManager::relocate(const std::u16string& currentPath, const std::u16string& newPath,
                             std::u16string& finalPath, bool& cleanUpFailed) {
  // A location that has gone is made again first, so that the folder can still be renamed into
  // it rather than copied.
  const std::u16string created = firstMissingFolder(newPath);
  // The outermost missing folder had to be found before this call creates it. For /mnt/a/Cloud
  // with only /mnt present it is /mnt/a, so a failed copy also takes away the new parent.
  CreateDirectoryPath(parentOf(newPath));
  if (renamePathToPath(currentPath, newPath, finalPath)) return true;
  // Sets back whatever the failed rename may have left here, since a copy goes to exactly newPath.
  finalPath = newPath;
  // Taken while the rename was tried: a copy would merge into it.
  if (PathExists(newPath)) return false;
  if (CopyDirectory(currentPath, newPath)) {
    // The old folder is deleted only after the whole copy succeeded. A failed delete leaves both
    // folders and is reported through the flag, not as a failed move.
    cleanUpFailed = !DeleteDirectory(currentPath, true, true);
    return true;
  }
  // Only what this move made goes; the source was never touched.
  if (PathExists(created)) DeleteDirectory(created, true, true);
  return false;
}

void FolderManager::recordMovedFolder(const std::u16string& cloudId, const std::u16string& oldPath,
                                      const std::u16string& newPath,
                                      const std::u16string& location) {
  links_.clouds->recordSyncFolderPath(cloudId, newPath);
  {
    // The folder's path and its custom location together, so that no start finds one of them
    // telling another place than the other.
    FileSyncDataManager::Transaction transaction(store_);
    store_.setSyncFolderPathForCloudId(cloudId, newPath);
    const std::u16string parent = parentOf(newPath);
    if (withoutTrailingSeparators(parent) != userProfileFolder()) {
      store_.addNewRecordInCustomFolderLocationsTable(cloudId, parent);
    } else {
      store_.deleteCustomFolderRecordForCloudId(cloudId);
    }
    transaction.commit();
  }
  const auto favorites = links_.favorites.get();
  favorites->destroyFavorite(oldPath, cloudId);
  favorites->createFavorite(newPath, cloudId);
  log(kLogInfo, u"Successfully moved sync folder from %s to %s ", oldPath, location);
}

bool FolderManager::ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) {
  std::u16string folder;
  if (cloudId.empty() || store_.getSyncFolderPathForCloudId(cloudId, folder) != StoreRead::kFound) {
    return false;
  }
  if (!PathExists(folder) && CreateDirectoryPath(folder)) {
    links_.favorites->createFavorite(folder, cloudId);
  }
  links_.clouds->recordSyncFolderPath(cloudId, folder);
  path = folder;
  // A file in the folder's place is no folder for the sync engine to fill.
  return IsDirectoryPath(folder);
}

bool FolderManager::hideSyncFolders(const std::vector<std::u16string>& cloudIds) {
  bool hidden = true;
  const auto favorites = links_.favorites.get();
  for (const std::u16string& cloudId : cloudIds) {
    std::u16string path;
    if (store_.getSyncFolderPathForCloudId(cloudId, path) != StoreRead::kFound) continue;
    hidden = HideDirectory(path) && hidden;
    favorites->destroyFavorite(path, cloudId);
  }
  return hidden;
}

bool FolderManager::openSyncFolder(const std::u16string& cloudId) {
  std::u16string path;
  return store_.getSyncFolderPathForCloudId(cloudId, path) == StoreRead::kFound &&
         OpenDirectory(path);
}

bool FolderManager::openPathInSyncFolder(const std::u16string& cloudId,
                                         const std::u16string& relativePath) {
  std::u16string folder;
  if (store_.getSyncFolderPathForCloudId(cloudId, folder) != StoreRead::kFound) return false;
  std::u16string root, target;
  // The path comes from a peer: it is resolved (links included) before it is trusted, and only
  // what lies inside the cloud's own folder is opened.
  const bool inside = (relativePath.empty() || relativePath.front() != kPathSeparator) &&
                      ResolvePath(folder, root) &&
                      ResolvePath(folder + u"/" + relativePath, target);
  if (inside && !IsDirectoryPath(target)) RemoveFileSpec(target);
  if (!inside || !IsSameOrInsidePath(target, root)) {
    log(kLogWarning, u"Refused to open '%s' as it is not inside the sync folder of cloudID : %s",
        relativePath, cloudId);
    return false;
  }
  return OpenDirectory(target);
}

bool FolderManager::showPathInSyncFolder(const std::u16string& cloudId,
                                         const std::u16string& path) {
  std::u16string relative = path;
  std::u16string folder;
  if (!path.empty() && path.front() == kPathSeparator &&
      store_.getSyncFolderPathForCloudId(cloudId, folder) == StoreRead::kFound && !folder.empty()) {
    // Only a full path that lies below the folder becomes relative; any other stays absolute,
    // which is refused.
    if (folder.back() != kPathSeparator) folder += kPathSeparator;
    if (path.compare(0, folder.size(), folder) == 0) relative = path.substr(folder.size());
  }
  return openPathInSyncFolder(cloudId, relative);
}

}  // namespace filespanel
