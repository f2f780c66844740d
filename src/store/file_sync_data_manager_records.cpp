// Record operations on buckets, folders and the current user's clouds.
#include <unordered_map>

#include "foundation/text_utils.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {
namespace {

// Reads and writes the rows that lead from a user's cloud to its local folder. user_bucket_mapping
// turns a cloud_id and user_id pair into a bucket_id and holds the cloud's name, sync status and
// favorite flag; folders turns that bucket_id into a path. Operations take lock_, test database_
// and convert their UTF-16 arguments to UTF-8 before calling the wrapper. Writes finish through
// commitWrite(), which commits at once or, inside a Transaction, leaves that to the outermost end.
// Operations call one another while holding lock_, so it has to stay re-entrant.
constexpr const char* kMappingTable = "user_bucket_mapping";
constexpr const char* kFoldersTable = "folders";

// The paths read added to those the caller has (a caller's own entry stays): copied whole into an
// empty map, which compares no keys.
void addFolderPaths(const std::map<std::u16string, std::u16string>& read,
                    std::map<std::u16string, std::u16string>& paths) {
  if (paths.empty()) {
    paths = read;
    return;
  }
  for (const auto& entry : read) paths.insert(entry);
}

}  // namespace

void FileSyncDataManager::setCurrentUser(const std::u16string& email, const std::u16string& userId,
                                         const std::u16string& accountType) {
  NamedLockHolder hold(lock_);
  dropTransactionCaches();
  userEmail_ = email;
  userId_ = userId;
  userIdUtf8_ = NativeToUTF8(userId);
  accountType_ = accountType;
}

// Returns a copy made under the lock. Two getters called one after the other are two separate
// holds, so a setCurrentUser() in between can give values of different users; a Transaction around
// both calls keeps them together.
std::u16string FileSyncDataManager::currentUserId() const {
  NamedLockHolder hold(lock_);
  return userId_;
}

std::u16string FileSyncDataManager::currentUserEmail() const {
  NamedLockHolder hold(lock_);
  return userEmail_;
}

std::u16string FileSyncDataManager::currentUserAccountType() const {
  NamedLockHolder hold(lock_);
  return accountType_;
}

// Builds the condition for one cloud of the current user. Both columns are needed: with cloud_id
// alone, an update would also change the rows of other users who have the same cloud. Call it with
// lock_ held.
ColumnMap FileSyncDataManager::cloudCondition(const std::u16string& cloudId) const {
  return {{"cloud_id", NativeToUTF8(cloudId)}, {"user_id", currentUserUtf8()}};
}

StoreRead FileSyncDataManager::missOutcome() const {
  return database_->lastResultCode() == kSqliteNoValue ? StoreRead::kNone : StoreRead::kFailed;
}

StoreRead FileSyncDataManager::logReadFailure(const char16_t* format, const std::u16string& key) {
  log(kLogWarning, format, key, UTF8ToNative(database_->lastErrorText()));
  return missOutcome();
}

// The format must take %d for the result code and then %s for the error text. Call it before
// commitWrite(), which makes a further database call, so that code and text still belong to the
// write that failed.
bool FileSyncDataManager::logWriteFailure(const char16_t* format) {
  log(kLogWarning, format, database_->lastResultCode(), UTF8ToNative(database_->lastErrorText()));
  return false;
}

StoreRead FileSyncDataManager::getBucketIdForUserIdAndCloudID(const std::u16string& userId,
                                                              const std::u16string& cloudId,
                                                              std::u16string& bucketId) {
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  constexpr const char16_t* kFailure =
      u"Not able to get the Bucket Id from local db for key (%s). Error msg - %s";
  ValueList values;
  ColumnMap condition = {{"cloud_id", NativeToUTF8(cloudId)}, {"user_id", NativeToUTF8(userId)}};
  if (!database_->selectValueList("bucket_id", condition, kMappingTable, values)) {
    return logReadFailure(kFailure, cloudId);
  }
  if (values.front().empty()) {
    log(kLogWarning, u"Sql output is empty");
    return StoreRead::kNone;
  }
  bucketId = UTF8ToNative(values.front());
  return StoreRead::kFound;
}

StoreRead FileSyncDataManager::getBucketIdForCloudId(const std::u16string& cloudId,
                                                     std::u16string& bucketId) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  return getBucketIdForUserIdAndCloudID(userId_, cloudId, bucketId);
}

StoreRead FileSyncDataManager::getBucketIdForPath(const std::u16string& path,
                                                  std::u16string& bucketId) {
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  log(kLogInfo, u"Inside getBucketIdForPath");
  ValueList values;
  if (!database_->selectValueList("bucket_id", {{"path", NativeToUTF8(path)}}, kFoldersTable,
                                  values)) {
    return logReadFailure(
        u"Not able to get the Bucket Id from local db for key (%s). Error msg - %s", path);
  }
  if (values.front().empty()) {
    log(kLogWarning, u"Sql output is empty");
    return StoreRead::kNone;
  }
  bucketId = UTF8ToNative(values.front());
  return StoreRead::kFound;
}

StoreRead FileSyncDataManager::getPathForBucketId(const std::u16string& bucketId,
                                                  std::u16string& path) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  log(kLogInfo, u"Inside getPathForBucketId");
  ValueList values;
  if (!database_->selectValueList("path", {{"bucket_id", NativeToUTF8(bucketId)}}, kFoldersTable,
                                  values)) {
    return logReadFailure(u"Not able to get the path from local db for key (%s). Error msg - %s",
                          bucketId);
  }
  if (values.front().empty()) {
    log(kLogWarning, u"Sql output is empty");
    return StoreRead::kNone;
  }
  path = UTF8ToNative(values.front());
  return StoreRead::kFound;
}

bool FileSyncDataManager::setPathForBucketId(const std::u16string& bucketId,
                                             const std::u16string& path) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  log(kLogInfo, u"Inside setPathForBucketId");
  bool ok = database_->updateRows({{"path", NativeToUTF8(path)}},
                                  {{"bucket_id", NativeToUTF8(bucketId)}}, kFoldersTable);
  // The cached path follows the row only when the update worked. The last argument is false after
  // an update and true after an insert, as in addNewRecordInBucketTable().
  if (ok) noteFolderPath(bucketId, path, false);
  if (!ok) {
    logWriteFailure(
        u"Not able to set the sync folder location for bucket id in local db. Error code - %d, "
        u"and Error msg - %s");
  }
  // commitWrite() stands first so that it runs even when the write failed; with the operands
  // swapped, a failed write would skip it. Inside a Transaction it returns true without
  // committing, so the answer is then just ok, and the caller has to check it before calling
  // Transaction::commit().
  return commitWrite() && ok;
}

bool FileSyncDataManager::addNewRecordInBucketTable(const std::u16string& bucketId,
                                                    const std::u16string& path) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  log(kLogInfo, u"Inside addNewRecordInBucketTable");
  // Written for every cloud a sign-in records, so the statement is kept prepared.
  bool ok =
      database_->executeBound("INSERT OR REPLACE INTO folders (bucket_id, path) VALUES (?, ?)",
                              {NativeToUTF8(bucketId), NativeToUTF8(path)}) == SQLITE_OK;
  if (ok) noteFolderPath(bucketId, path, true);
  if (!ok) {
    logWriteFailure(u"Not able to add record in bucket table. Error code : %d, and Error msg : %s");
  }
  return commitWrite() && ok;
}

bool FileSyncDataManager::setBucketIdForUserIdAndCloudID(const std::u16string& userId,
                                                         const std::u16string& cloudId,
                                                         const std::u16string& bucketId) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  log(kLogInfo, u"Inside setBucketIdForUserIdAndCloudID");
  bool ok = database_->updateRows(
      {{"bucket_id", NativeToUTF8(bucketId)}},
      {{"cloud_id", NativeToUTF8(cloudId)}, {"user_id", NativeToUTF8(userId)}}, kMappingTable);
  if (!ok) {
    logWriteFailure(
        u"Not able to set the bucket id for requested user in local db. Error code - %d, and "
        u"Error msg - %s");
  }
  return commitWrite() && ok;
}

bool FileSyncDataManager::addNewRecordInUserBucketMappingTable(const std::u16string& cloudId,
                                                               const std::u16string& cloudName,
                                                               const std::u16string& bucketId,
                                                               const std::u16string& syncStatus) {
  return writeMappingRow(cloudId, cloudName, bucketId, syncStatus, nullptr);
}

bool FileSyncDataManager::writeMappingRow(const std::u16string& cloudId,
                                          const std::u16string& cloudName,
                                          const std::u16string& bucketId,
                                          const std::u16string& syncStatus,
                                          const std::u16string* folderName) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  // Written for every cloud a sign-in records, so the statement is kept prepared.
  bool ok = database_->executeBound(
                "INSERT OR REPLACE INTO user_bucket_mapping (cloud_id, user_id, bucket_id, "
                "cloud_name, sync_status) VALUES (?, ?, ?, ?, ?)",
                {NativeToUTF8(cloudId), currentUserUtf8(), NativeToUTF8(bucketId),
                 NativeToUTF8(cloudName), NativeToUTF8(syncStatus)}) == SQLITE_OK;
  if (!ok) {
    logWriteFailure(u"Not able to add record in folder table. Error code : %d, and Error msg : %s");
  } else {
    noteCloudName(cloudId, cloudName, folderName);
  }
  return commitWrite() && ok;
}

StoreRead FileSyncDataManager::getSyncFolderPathForCloudId(const std::u16string& cloudId,
                                                           std::u16string& path) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  constexpr const char16_t* kPathFailure =
      u"Not able to get the sync folder location from local db for key (%s). Error msg - %s";
  // Asked once for every cloud whose job goes, so the usual case is one kept statement; a cloud
  // it finds no folder for is looked at again step by step, which says why in the log.
  ValueList found;
  const int code = database_->queryBound(
      found,
      "SELECT f.path FROM user_bucket_mapping m JOIN folders f ON f.bucket_id = m.bucket_id WHERE "
      "m.cloud_id = ? AND m.user_id = ? AND m.bucket_id <> ''",
      {NativeToUTF8(cloudId), currentUserUtf8()});
  if (code == SQLITE_OK) {
    path = UTF8ToNative(found.front());
    return StoreRead::kFound;
  }
  if (code != kSqliteNoValue) return logReadFailure(kPathFailure, cloudId);
  std::u16string bucketId;
  const StoreRead bucket = getBucketIdForUserIdAndCloudID(userId_, cloudId, bucketId);
  if (bucket != StoreRead::kFound) return bucket;
  ValueList values;
  if (!database_->selectValueList("path", {{"bucket_id", NativeToUTF8(bucketId)}}, kFoldersTable,
                                  values)) {
    return logReadFailure(kPathFailure, cloudId);
  }
  path = UTF8ToNative(values.front());
  return StoreRead::kFound;
}

bool FileSyncDataManager::updateFolderPath(const std::u16string& userId,
                                           const std::u16string& cloudId,
                                           const std::u16string& path,
                                           const char16_t* failureFormat) {
  std::u16string bucketId;
  if (getBucketIdForUserIdAndCloudID(userId, cloudId, bucketId) != StoreRead::kFound) return false;
  bool ok = database_->updateRows({{"path", NativeToUTF8(path)}},
                                  {{"bucket_id", NativeToUTF8(bucketId)}}, kFoldersTable);
  if (ok) noteFolderPath(bucketId, path, false);
  if (!ok) logWriteFailure(failureFormat);
  return commitWrite() && ok;
}

bool FileSyncDataManager::setSyncFolderPathForCloudId(const std::u16string& cloudId,
                                                      const std::u16string& path) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  return updateFolderPath(
      userId_, cloudId, path,
      u"Not able to set the sync folder location in local db. Error code - %d, and Error msg - "
      u"%s");
}

bool FileSyncDataManager::setSyncFolderPathForUserIdAndCloudId(const std::u16string& userId,
                                                               const std::u16string& cloudId,
                                                               const std::u16string& path) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  return updateFolderPath(userId, cloudId, path,
                          u"Not able to set the sync folder location for requested user in local "
                          u"db. Error code - %d, and Error msg - %s");
}

StoreRead FileSyncDataManager::getSyncFolderPathForCurrentUser(std::u16string& path) {
  DefaultFolder folder;
  const StoreRead read = readDefaultFolder(folder);
  if (read == StoreRead::kFound) path = std::move(folder.location);
  return read;
}

StoreRead FileSyncDataManager::readDefaultFolder(DefaultFolder& folder) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  ValueList values;
  // The folder of the user's first mapping row, with whose row it is, so that a transaction can
  // tell which of its own writes leave it as it is. Asked once for every cloud a sign-in records,
  // so the statement is kept prepared.
  const int code = database_->queryBound(
      values,
      "SELECT IFNULL(cloud_id, ''), IFNULL(bucket_id, ''), (SELECT path FROM folders f WHERE "
      "f.bucket_id = m.bucket_id) FROM user_bucket_mapping m WHERE user_id = ? LIMIT 1",
      {currentUserUtf8()});
  if (code != SQLITE_OK) return storeReadOf(code);
  folder.hasRow = values.size() >= 2;
  if (folder.hasRow) {
    folder.cloudId = UTF8ToNative(values[0]);
    folder.bucketId = UTF8ToNative(values[1]);
  }
  // A NULL path ends the list early: the row has no folder.
  if (values.size() < 3) return StoreRead::kNone;
  folder.location = UTF8ToNative(values[2]);
  return StoreRead::kFound;
}

bool FileSyncDataManager::getSyncFolderPathsForCurrentUser(
    std::map<std::u16string, std::u16string>& paths) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  // The version first: a commit by another connection after it gives the next read another one.
  ValueList version;
  const bool versioned = database_->queryValues(version, "PRAGMA data_version") == SQLITE_OK;
  FolderPathsKey key{userId_, database_->opens(),
                     database_->totalChanges() - changesKeepingFolders_,
                     database_->transactionsLost(), versioned ? version.front() : std::string()};
  if (versioned && folderPathsRead_ && folderPathsRead_->key == key) {
    addFolderPaths(folderPathsRead_->paths, paths);
    return true;
  }
  folderPathsRead_.reset();
  ValueList values;
  // A cloud whose bucket is empty or whose path is missing has no folder, as for one cloud.
  const int code = database_->queryBound(
      values,
      "SELECT m.cloud_id, f.path FROM user_bucket_mapping m JOIN folders f ON f.bucket_id = "
      "m.bucket_id WHERE m.user_id = ? AND m.cloud_id IS NOT NULL AND m.bucket_id <> '' AND "
      "f.path IS NOT NULL",
      {currentUserUtf8()});
  if (code != SQLITE_OK && code != kSqliteNoValue) return false;
  FolderPathsRead read{std::move(key), transactionDepth_ > 0, {}};
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    read.paths.emplace(UTF8ToNative(values[i]), UTF8ToNative(values[i + 1]));
  }
  addFolderPaths(read.paths, paths);
  // Outside the store's transactions a transaction may still be open (a failed write leaves one),
  // and its rollback would take back what was read: then nothing is kept.
  if (versioned && (read.inTransaction || !database_->inTransaction())) {
    folderPathsRead_ = std::move(read);
  }
  return true;
}

void FileSyncDataManager::noteWriteKeepingFolders() {
  changesKeepingFolders_ += database_->lastChanges();
}

bool FileSyncDataManager::deleteRecordsForPath(const std::u16string& path) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  dropTransactionCaches();  // the rows it deletes may be any cloud's
  std::u16string bucketId;
  const StoreRead bucket = getBucketIdForPath(path, bucketId);
  // A lookup that failed (it logged why) is not a path without a bucket.
  if (bucket == StoreRead::kFailed) return false;
  if (bucket == StoreRead::kFound) {
    const ColumnMap condition = {{"bucket_id", NativeToUTF8(bucketId)}};
    if (!database_->deleteRows(condition, kMappingTable)) {
      log(kLogInfo, u"Unable to delete record from user_bucket_mapping table for path - %s", path);
      return false;
    }
    if (!database_->deleteRows(condition, kFoldersTable)) {
      log(kLogInfo, u"Unable to delete record from folder table for path - %s", path);
      return false;
    }
  }
  // Committed first, so the file shrinks outside any transaction.
  if (!commitWrite()) return false;
  compactAfterDelete();
  return true;
}

StoreRead FileSyncDataManager::readCloudValue(const char* column, const std::u16string& cloudId,
                                              std::u16string& value,
                                              const char16_t* failureFormat) {
  ValueList values;
  if (!database_->selectValueList(column, cloudCondition(cloudId), kMappingTable, values)) {
    return logReadFailure(failureFormat, cloudId);
  }
  value = UTF8ToNative(values.front());
  return StoreRead::kFound;
}

bool FileSyncDataManager::updateCloudValue(const char* column, const std::u16string& cloudId,
                                           const std::u16string& value,
                                           const char16_t* failureFormat) {
  bool ok = database_->updateRows({{column, NativeToUTF8(value)}}, cloudCondition(cloudId),
                                  kMappingTable);
  if (ok) noteWriteKeepingFolders();  // a cloud's name, not its folder
  if (!ok) logWriteFailure(failureFormat);
  return commitWrite() && ok;
}

StoreRead FileSyncDataManager::getSyncStatusForCloudId(const std::u16string& cloudId,
                                                       std::u16string& status) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  return readCloudValue(
      "sync_status", cloudId, status,
      u"Not able to get the sync status from local db for key (%s). Error msg - %s");
}

bool FileSyncDataManager::setSyncStatusForCloudId(const std::u16string& cloudId,
                                                  const std::u16string& status) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  // Stored for every cloud at sign-in and again with the user's choice, mostly unchanged: a row
  // that holds the value already is not written again.
  const std::string value = NativeToUTF8(status);
  const bool ok =
      database_->executeBound(
          "UPDATE user_bucket_mapping SET sync_status = ? WHERE cloud_id = ? AND user_id = ? AND "
          "sync_status IS NOT ?",
          {value, NativeToUTF8(cloudId), currentUserUtf8(), value}) == SQLITE_OK;
  if (ok) noteWriteKeepingFolders();
  if (!ok) {
    logWriteFailure(
        u"Not able to insert sync status in local db. Error code - %d, and Error msg - %s");
  }
  return commitWrite() && ok;
}

bool FileSyncDataManager::setSyncStatusesForCloudIds(
    const std::vector<std::pair<std::u16string, std::u16string>>& statuses) {
  if (!usable()) return false;
  Transaction batch(*this);
  if (!database_) return false;
  // A sign-in stores a status for each of a thousand clouds twice, nearly all of them as they
  // are: one read of all costs far less than a statement per row, each of which finds its row.
  // No value read is NULL, which would end the list: a NULL status is read as "" marked "1" (a
  // value the row does not hold yet), and a row without a cloud id matches no cloud.
  ValueList stored;
  const int code = database_->queryBound(
      stored,
      "SELECT cloud_id, ifnull(sync_status, ''), sync_status IS NULL FROM user_bucket_mapping "
      "WHERE user_id = ? AND cloud_id IS NOT NULL",
      {currentUserUtf8()});
  const bool read = code == SQLITE_OK || code == kSqliteNoValue;
  struct Stored {
    std::string status;
    bool null = false;
  };
  std::unordered_map<std::string, Stored> current;
  current.reserve(stored.size() / 3);
  for (size_t i = 0; read && i + 2 < stored.size(); i += 3) {
    current.insert_or_assign(std::move(stored[i]),
                             Stored{std::move(stored[i + 1]), stored[i + 2] == "1"});
  }
  bool ok = true;
  for (const auto& [cloudId, status] : statuses) {
    std::string id = NativeToUTF8(cloudId);
    std::string value = NativeToUTF8(status);
    auto known = current.find(id);
    if (read && known == current.end()) continue;  // the user has no row for it: nothing to set
    if (read && !known->second.null && known->second.status == value) continue;
    const bool written =
        database_->executeBound(
            "UPDATE user_bucket_mapping SET sync_status = ? WHERE cloud_id = ? AND user_id = ? "
            "AND sync_status IS NOT ?",
            {value, id, currentUserUtf8(), value}) == SQLITE_OK;
    if (!written) {
      logWriteFailure(
          u"Not able to insert sync status in local db. Error code - %d, and Error msg - %s");
      ok = false;
      continue;
    }
    noteWriteKeepingFolders();
    if (read) known->second = Stored{std::move(value), false};
  }
  return batch.commit() && ok;
}

StoreRead FileSyncDataManager::getCloudNameForCloudId(const std::u16string& cloudId,
                                                      std::u16string& name) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  return readCloudValue(
      "cloud_name", cloudId, name,
      u"Not able to get the cloud name from local db for key (%s). Error msg - %s");
}

bool FileSyncDataManager::setCloudNameForCloudId(const std::u16string& cloudId,
                                                 const std::u16string& name) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  if (!updateCloudValue(
          "cloud_name", cloudId, name,
          u"Not able to insert cloudName in local db. Error code - %d, and Error msg - %s")) {
    return false;
  }
  // Noted only after the update succeeded. Inside a Transaction the row may still be rolled back,
  // but endTransaction() drops the caches when the outermost level ends, whether or not the
  // changes are kept, so the name does not outlive it.
  noteCloudName(cloudId, name);
  return true;
}

StoreRead FileSyncDataManager::getFavoriteForCloudId(const std::u16string& cloudId,
                                                     std::u16string& favorite) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  return readCloudValue(
      "favorite", cloudId, favorite,
      u"Not able to get the favorite from local db for cloudID (%s). Error msg - %s");
}

bool FileSyncDataManager::setFavoriteForCloudId(const std::u16string& cloudId,
                                                const std::u16string& favorite) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  bool ok = database_->updateRows({{"favorite", NativeToUTF8(favorite)}}, cloudCondition(cloudId),
                                  kMappingTable);
  if (ok) noteWriteKeepingFolders();
  if (!ok) {
    log(kLogWarning,
        u"Not able to update favorite in local db for cloudID = %s. Error code - %d, and Error "
        u"msg - %s",
        cloudId, database_->lastResultCode(), UTF8ToNative(database_->lastErrorText()));
  }
  return commitWrite() && ok;
}

StoreRead FileSyncDataManager::getCloudNameAndPathForCloudId(const std::u16string& cloudId,
                                                             std::u16string& path,
                                                             std::u16string& cloudName) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  const std::string cloud = NativeToUTF8(cloudId);
  const std::string user = currentUserUtf8();
  ValueList names;
  const StoreRead nameRead = storeReadOf(database_->queryValues(
      names, "SELECT cloud_name FROM user_bucket_mapping WHERE cloud_id='%q' AND user_id='%q'",
      cloud, user));
  if (nameRead == StoreRead::kFailed) return StoreRead::kFailed;
  ValueList paths;
  const StoreRead pathRead =
      storeReadOf(database_->queryValues(paths,
                                         "SELECT path FROM folders WHERE bucket_id = (SELECT "
                                         "bucket_id FROM user_bucket_mapping WHERE cloud_id='%q' "
                                         "AND user_id='%q')",
                                         cloud, user));
  if (pathRead == StoreRead::kFailed) return StoreRead::kFailed;
  if (names.size() != 1 || paths.size() != 1) return StoreRead::kNone;
  cloudName = UTF8ToNative(names.front());
  path = UTF8ToNative(paths.front());
  return StoreRead::kFound;
}

// Sets favorite to 'yes' on every mapping row of the current user, so a reset marks all of that
// user's clouds as favorites instead of clearing them. Rows of other users stay as they are.
bool FileSyncDataManager::resetFavoritesForCurrentUser() {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  // A write that did not happen is reported, not answered with true.
  const int code = database_->execute(
      "UPDATE user_bucket_mapping SET favorite='yes'  WHERE user_id='%q'", currentUserUtf8());
  if (code != SQLITE_OK) {
    logWriteFailure(
        u"Not able to reset favorites in local db. Error code - %d, and Error msg - %s");
  }
  return commitWrite() && code == SQLITE_OK;
}

}  // namespace filespanel
