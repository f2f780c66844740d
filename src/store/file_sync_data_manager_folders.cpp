// The compound operations that name, free and provision the current user's sync folders, and move
// the public cloud's folder when its bucket changes.
#include "foundation/file_utils.h"
#include "foundation/text_utils.h"
#include "store/file_sync_data_manager.h"
#include "store/sync_folder_names.h"
#include "store/sync_folder_renames.h"

namespace filespanel {
namespace {

// Splits at the last separator; false when there is no parent or no name.
bool splitPath(const std::u16string& path, std::u16string& parent, std::u16string& name) {
  // Trailing separators go first, so with '/' as separator "/home/a/Files/" gives parent "/home/a"
  // and name "Files". "/Files" gives parent "/", and "/" alone is refused because nothing follows
  // its separator.
  std::u16string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == kPathSeparator) trimmed.pop_back();
  const size_t slash = trimmed.rfind(kPathSeparator);
  if (slash == std::u16string::npos || slash + 1 == trimmed.size()) return false;
  parent = slash == 0 ? std::u16string(1, kPathSeparator) : trimmed.substr(0, slash);
  name = trimmed.substr(slash + 1);
  return true;
}

std::u16string userProfileFolder() {
  std::u16string folder;
  GetKnownFolderPath(KnownFolder::kUserProfile, folder);
  return folder;
}

constexpr const char16_t* kBucketFailure = u"Unable to update bucketId -[%s] for user: %s";

// An empty result means the two parts could not be joined; addNewCloudRecord tests for it before
// it touches the disk.
std::u16string joined(const std::u16string& folder, const std::u16string& name) {
  std::u16string path;
  return AppendPath(folder, name, path) ? path : std::u16string();
}

}  // namespace

void FileSyncDataManager::sendAnalytics(const std::u16string& eventName) const {
  analytics_.sendEvent(eventName, {});
}

void FileSyncDataManager::KeyedTexts::set(const std::u16string& key, const std::u16string& text) {
  // One look-up of the key whether it is new (the usual case in a sign-in) or not.
  const auto [entry, added] = byKey.try_emplace(key, text);
  if (!added) {
    if (entry->second == text) return;
    if (--counts[entry->second] == 0) counts.erase(entry->second);
    entry->second = text;
  }
  ++counts[text];
}

bool FileSyncDataManager::KeyedTexts::takenByAnother(const std::u16string& key,
                                                     const std::u16string& text) const {
  auto count = counts.find(text);
  if (count == counts.end()) return false;
  auto own = byKey.find(key);
  // The key's own use of the text is subtracted. With two clouds on "Files", asking for one of
  // them compares 2 > 1 and answers true; a cloud that alone holds "Files" compares 1 > 1 and
  // answers false. A key without a row has nothing to subtract, so one holder is enough.
  return count->second > (own != byKey.end() && own->second == text ? 1 : 0);
}

void FileSyncDataManager::noteCloudName(const std::u16string& cloudId,
                                        const std::u16string& cloudName,
                                        const std::u16string* folderName) {
  if (!transactionFolderNames_) return;
  transactionFolderNames_->set(
      cloudId, folderName ? *folderName : syncFolderNameForCloudId(cloudId, cloudName));
}

void FileSyncDataManager::noteFolderPath(const std::u16string& bucketId, const std::u16string& path,
                                         bool added) {
  if (!transactionFolderPaths_) return;
  // An update touches only a row that is there; an insert or replace makes the row.
  if (added || transactionFolderPaths_->byKey.count(bucketId) > 0) {
    transactionFolderPaths_->set(bucketId, path);
  }
}

void FileSyncDataManager::dropTransactionCaches() {
  transactionFolderNames_.reset();
  transactionFolderPaths_.reset();
  transactionDefaultFolder_.reset();
  if (folderPathsRead_ && folderPathsRead_->inTransaction) folderPathsRead_.reset();
}

std::u16string FileSyncDataManager::folderNameForCloud(const std::u16string& cloudId,
                                                       const std::u16string& cloudName,
                                                       std::u16string* baseName) {
  std::u16string name = syncFolderNameForCloudId(cloudId, cloudName);
  if (baseName) *baseName = name;
  NamedLockHolder hold(lock_);
  if (!database_) return name;
  KeyedTexts local;
  KeyedTexts* names = transactionFolderNames_.get();
  if (names == nullptr) {
    ValueList rows;
    const int code = database_->queryValues(
        rows,
        "SELECT IFNULL(cloud_id, ''), IFNULL(cloud_name, '') FROM user_bucket_mapping "
        "WHERE user_id='%q'",
        currentUserUtf8());
    // Only names that were read in full are kept for the rest of the transaction.
    const bool keep = transactionDepth_ > 0 && (code == SQLITE_OK || code == kSqliteNoValue);
    names = keep ? (transactionFolderNames_ = std::make_unique<KeyedTexts>()).get() : &local;
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
      const std::u16string otherId = UTF8ToNative(rows[i]);
      names->set(otherId, syncFolderNameForCloudId(otherId, UTF8ToNative(rows[i + 1])));
    }
  }
  return names->takenByAnother(cloudId, name) ? syncFolderNameWithCloudId(cloudId, cloudName)
                                              : name;
}

StoreRead FileSyncDataManager::getSyncFoldersForCurrentUser(
    std::map<std::u16string, std::u16string>& folders) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  ValueList rows;
  const StoreRead read = storeReadOf(
      database_->queryValues(rows,
                             "SELECT m.cloud_id, f.path FROM user_bucket_mapping m JOIN folders f "
                             "ON f.bucket_id = m.bucket_id WHERE m.user_id='%q'",
                             currentUserUtf8()));
  for (size_t i = 0; i + 1 < rows.size(); i += 2) {
    folders[UTF8ToNative(rows[i])] = UTF8ToNative(rows[i + 1]);
  }
  return read;
}

bool FileSyncDataManager::defaultSyncFolderLocation(std::u16string& location) {
  NamedLockHolder hold(lock_);
  if (transactionDefaultFolder_) {
    location = transactionDefaultFolder_->location;
    return true;
  }
  DefaultFolder folder;
  const StoreRead read = readDefaultFolder(folder);
  if (read == StoreRead::kFailed) return false;
  std::u16string& path = folder.location;
  location = read == StoreRead::kFound && RemoveFileSpec(path) && !path.empty()
                 ? path
                 : userProfileFolder();
  // Kept only when the user has a mapping row: with none, the next cloud recorded becomes the
  // first.
  if (folder.hasRow && transactionDepth_ > 0) {
    folder.location = location;
    transactionDefaultFolder_ = std::move(folder);
  }
  return true;
}

bool FileSyncDataManager::makeRoomForSyncFolder(const std::u16string& path, OwnerCheck check) {
  std::u16string ownerCloudId, ownerEmail, ownerAccountType, ownerId;
  const StoreRead owner =
      getUserInfoForPath(path, ownerCloudId, ownerEmail, ownerAccountType, ownerId);
  // An owner that could not be read is not "no owner": what is there stays.
  if (owner == StoreRead::kFailed) return false;
  if (owner == StoreRead::kNone) return !PathExists(path);
  std::u16string parent, name;
  if (!splitPath(path, parent, name)) return false;
  std::u16string newName;
  if (check == OwnerCheck::kCheckCurrentUser && ownerId == currentUserId()) {
    std::u16string storedName;
    if (getCloudNameForCloudId(ownerCloudId, storedName) == StoreRead::kFailed) return false;
    newName = folderNameForCloud(ownerCloudId, storedName);
    if (name == newName) return true;
  } else {
    newName = otherUserFolderName(ownerEmail, name, ownerAccountType);
  }
  const std::u16string newPath = joined(parent, newName);
  log(kLogFine, u"Renaming folder: %s to %s", path, newPath);
  DiskWork diskWork(*this);

  std::u16string finalPath = newPath;
  bool created = false;
  bool present = PathExists(path);
  if (!present) {
    log(kLogInfo, u"Source folder not present so creating it at location : %s", path);
    present = created = CreateDirectoryPath(path);
    if (!created) log(kLogWarning, u"Not able to create source folder at location : %s", path);
  }
  if (present) {
    if (!renamePathToPath(path, newPath, finalPath)) {
      log(kLogWarning, u"Unable to rename existing folder : %s to %s", path, newPath);
      // The stand-in folder made above must not be left occupying the path it was to free.
      if (created) DeleteDirectory(path, false, false);
      return false;
    }
    // Hidden at its new name: hiding it before the move would hide the name being freed.
    if (created) HideDirectory(finalPath);
  }
  return setSyncFolderPathForUserIdAndCloudId(ownerId, ownerCloudId, finalPath);
}

bool FileSyncDataManager::freeSyncFolderPath(const std::u16string& path) {
  if (makeRoomForSyncFolder(path, OwnerCheck::kCheckCurrentUser)) return true;
  // Only a folder known to belong to no user is archived; one whose owner could not be read
  // stays where it is.
  const StoreRead known = isPathOfKnownUser(path);
  if (known == StoreRead::kFailed) return false;
  if (known == StoreRead::kFound) {
    return makeRoomForSyncFolder(path, OwnerCheck::kCheckCurrentUser);
  }
  DiskWork diskWork(*this);
  if (!archiveFolder(path)) return false;
  deleteRecordsForPath(path);
  return true;
}

bool FileSyncDataManager::addNewCloudRecord(const std::u16string& cloudId,
                                            const std::u16string& cloudName,
                                            const std::u16string& folderPath,
                                            const std::u16string& syncStatus) {
  if (!usable() || cloudId.empty()) return false;
  const bool isPublic = cloudId == kPublicCloudId;
  const std::u16string bucketId =
      isPublic ? std::u16string(kPlaceholderBucketId) : currentUserId() + u"_" + cloudId;
  std::u16string path = folderPath;
  std::u16string folderName;  // the name the kept cache notes, when computed here
  if (path.empty()) {
    std::u16string location;
    if (!defaultSyncFolderLocation(location)) return false;
    path = joined(location, folderNameForCloud(cloudId, cloudName, &folderName));
  }
  if (path.empty() || !freeSyncFolderPath(path)) return false;

  // Both rows or neither: a mapping row without its folder row would give the cloud no folder.
  Transaction transaction(*this);
  if (!database_) return false;
  // Every write forgets the default folder location; these two keep it when they touch neither
  // the first mapping row (a replaced row goes last) nor that row's folder.
  std::optional<DefaultFolder> kept = transactionDefaultFolder_;
  if (kept && (kept->cloudId == cloudId || kept->bucketId == bucketId)) kept.reset();
  bool ok = writeMappingRow(cloudId, cloudName, bucketId, syncStatus,
                            folderPath.empty() ? &folderName : nullptr);
  if (ok && !isPublic) ok = addNewRecordInBucketTable(bucketId, path);
  if (ok && kept) transactionDefaultFolder_ = std::move(kept);
  return ok && transaction.commit();
}

bool FileSyncDataManager::followCloudName(const std::u16string& cloudId,
                                          const std::u16string& cloudName,
                                          const std::u16string& currentPath,
                                          const std::u16string& storedName) {
  // A different name reported for the public cloud is ignored; its stored name stays.
  const bool renamed = cloudId != kPublicCloudId && cloudName != storedName;
  std::u16string parent, name;
  if (!splitPath(currentPath, parent, name)) return false;
  // The folder keeps its parent and only its last part follows the name. The path can differ
  // without a rename too, when another cloud now shares the plain name and the cloud id has to be
  // appended.
  const std::u16string expected =
      joined(parent, folderNameForCloud(cloudId, renamed ? cloudName : storedName));
  const bool move = expected != currentPath;
  if (move && !freeSyncFolderPath(expected)) return false;
  // Stored before the move and kept even if that fails. On the next run the names then agree, but
  // the expected path still differs from the recorded one, and this is what triggers the retry.
  if (renamed) setCloudNameForCloudId(cloudId, cloudName);
  if (!move) return true;
  DiskWork diskWork(*this);
  std::u16string finalPath = expected;
  // A folder that is no longer on disk needs no rename; its record simply takes the expected path.
  if (PathExists(currentPath) && !renamePathToPath(currentPath, expected, finalPath)) {
    log(kLogWarning, u"Unable to rename user Tessary folder name for cloudID : %s", cloudId);
    // The folder is still where its record says; the next sign-in tries the rename again.
    return true;
  }
  setSyncFolderPathForCloudId(cloudId, finalPath);
  return true;
}

bool FileSyncDataManager::updateCurrentUserCloudsData(
    const std::map<std::u16string, std::u16string>& clouds) {
  log(kLogInfo, u"Inside updateCurrentUserCloudsData");
  // One transaction for the whole list, so a sign-in with many clouds commits once, and a cloud
  // that cannot be handled leaves the records as they were (but for folders already moved).
  // A read that fails stops the whole list: a cloud whose record could not be read is not new,
  // and recording it again would reset its stored sync status.
  Transaction transaction(*this);
  const StoreRead userRead = isCurrentUserKnown();
  if (userRead == StoreRead::kFailed) return false;
  const bool known = userRead == StoreRead::kFound;
  bool userRecorded = false;  // the same row each time, so once is enough
  for (const auto& [cloudId, cloudName] : clouds) {
    std::u16string currentPath, storedName;
    const StoreRead stored =
        known ? getCloudNameAndPathForCloudId(cloudId, currentPath, storedName) : StoreRead::kNone;
    if (stored == StoreRead::kFailed) return false;
    if (stored == StoreRead::kFound) {
      if (!followCloudName(cloudId, cloudName, currentPath, storedName)) return false;
      continue;
    }
    if (!addNewCloudRecord(cloudId, cloudName, u"", u"off")) return false;
    if (!known && !userRecorded) userRecorded = addNewRecordInUsersTable();
  }
  return transaction.commit();
}

bool FileSyncDataManager::updateBucketIdForCurrentUser(const std::u16string& reportedBucketId) {
  log(kLogInfo, u"Inside updateBucketIdForCurrentUser %s", reportedBucketId);
  std::u16string currentBucketId;
  const StoreRead current = getBucketIdForCloudId(kPublicCloudId, currentBucketId);
  if (current != StoreRead::kFound) return current == StoreRead::kNone;
  const std::u16string userId = currentUserId();
  const std::u16string newBucketId =
      (reportedBucketId.empty() ? userId : reportedBucketId) + u"_" + kPublicCloudId;
  std::u16string bucketFolder;
  const StoreRead bucketRead = getPathForBucketId(newBucketId, bucketFolder);
  // A folder row that could not be read must not be taken for a missing one: that would give the
  // bucket a second folder.
  if (bucketRead == StoreRead::kFailed) return false;
  const bool bucketHasFolder = bucketRead == StoreRead::kFound;
  if (currentBucketId == kPlaceholderBucketId && !bucketHasFolder) {
    return assignFirstPublicBucket(userId, newBucketId);
  }
  if (reportedBucketId.empty() || newBucketId == currentBucketId) return true;

  std::u16string target;
  std::u16string finalPath;
  bool moveFolder = false;
  {
    // Within a sign-in's transaction, what it wrote is committed first and the lock let go, as
    // before any folder move: the event goes to the host, and the folder may move.
    DiskWork diskWork(*this);
    sendAnalytics(u"HUBC_USER_UPDATE_BUCKET_START");
    if (!publicFolderTarget(bucketHasFolder, target)) return false;
    finalPath = target;
    moveFolder = bucketHasFolder && bucketFolder != target && PathExists(bucketFolder);
    if (!bucketHasFolder || bucketFolder != target) {
      if (!makeRoomForSyncFolder(target, OwnerCheck::kAnyOwner)) {
        log(kLogWarning, u"Unable to rename existing Tessary folder for path %s", target);
        return false;
      }
      if (moveFolder && !renamePathToPath(bucketFolder, target, finalPath)) {
        log(kLogWarning, u"Unable to rename user Tessary folder : %s", bucketFolder);
        return false;
      }
    }
  }
  // The folder row and the bucket switch together, so no start finds one without the other.
  Transaction transaction(*this, Transaction::Undo::kOwnWrites);
  if (!bucketHasFolder || bucketFolder != target) {
    if (moveFolder) {
      if (!setPathForBucketId(newBucketId, finalPath)) {
        log(kLogWarning, u"Unable to set path for bucketId : %s", newBucketId);
        return false;
      }
    } else if (!addNewRecordInBucketTable(newBucketId, target)) {
      log(kLogWarning, u"Unable to add new record for bucketId : %s", newBucketId);
      return false;
    }
  }
  if (!setBucketIdForUserIdAndCloudID(userId, kPublicCloudId, newBucketId) ||
      !transaction.commit()) {
    log(kLogWarning, kBucketFailure, newBucketId, userId);
    return false;
  }
  sendAnalytics(u"HUBC_USER_UPDATE_BUCKET_SUCCESS");
  return true;
}

FileSyncDataManager::SignInRecords FileSyncDataManager::updateCloudsAndBucketForCurrentUser(
    const std::map<std::u16string, std::u16string>& clouds,
    const std::u16string& reportedBucketId) {
  Transaction transaction(*this);
  if (!updateCurrentUserCloudsData(clouds)) return SignInRecords::kCloudsFailed;
  const bool bucketSet = updateBucketIdForCurrentUser(reportedBucketId);
  if (!transaction.commit()) return SignInRecords::kCloudsFailed;
  return bucketSet ? SignInRecords::kRecorded : SignInRecords::kBucketFailed;
}

bool FileSyncDataManager::assignFirstPublicBucket(const std::u16string& userId,
                                                  const std::u16string& newBucketId) {
  // The folder goes to the profile folder even when the user's other folders are elsewhere, so
  // whatever holds that path there is moved aside first rather than shared.
  const std::u16string folder = joined(userProfileFolder(), kSyncFolderBaseName);
  if (!freeSyncFolderPath(folder)) {
    log(kLogWarning, u"Unable to rename existing Tessary folder for path %s", folder);
    return false;
  }
  // The bucket and its folder row together: a bucket without its row would leave the cloud
  // without a folder for good, as the next sign-in finds the bucket already set.
  Transaction transaction(*this, Transaction::Undo::kOwnWrites);
  if (!setBucketIdForUserIdAndCloudID(userId, kPublicCloudId, newBucketId)) {
    log(kLogWarning, kBucketFailure, newBucketId, userId);
    return false;
  }
  return addNewRecordInBucketTable(newBucketId, folder) && transaction.commit();
}

bool FileSyncDataManager::publicFolderTarget(bool bucketHasFolder, std::u16string& target) {
  std::u16string location;
  if (bucketHasFolder) {
    const StoreRead custom = getCustomFolderPathForCloudId(kPublicCloudId, location);
    if (custom == StoreRead::kFailed) return false;
    if (custom == StoreRead::kNone || location.empty()) location = userProfileFolder();
  } else if (!defaultSyncFolderLocation(location)) {
    return false;
  }
  target = joined(location, kSyncFolderBaseName);
  return true;
}

}  // namespace filespanel
