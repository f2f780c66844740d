// Record operations on users, the active user and custom folder locations.
#include "foundation/text_utils.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {

StoreRead FileSyncDataManager::isCurrentUserKnown() {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  ValueList values;
  if (database_->selectValueList("user_email", {{"user_id", currentUserUtf8()}}, "users", values)) {
    return StoreRead::kFound;
  }
  return missOutcome();
}

// user_id is the primary key of users, so a repeated call for the same user replaces the row and
// brings a changed email or account type up to date.
bool FileSyncDataManager::addNewRecordInUsersTable() {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  bool ok =
      database_->insertOrReplaceRowWithMap({{"user_id", currentUserUtf8()},
                                            {"user_email", NativeToUTF8(userEmail_)},
                                            {"user_account_type", NativeToUTF8(accountType_)}},
                                           "users");
  if (!ok) {
    logWriteFailure(u"Not able to add record in Users table. Error code : %d, and Error msg : %s");
  }
  // commitWrite() stands on the left so that it runs even after a failed insert; with the operands
  // swapped, && would skip it.
  return commitWrite() && ok;
}

StoreRead FileSyncDataManager::getCloudIdAndUserIdForPath(const std::string& path,
                                                          std::string& cloudId,
                                                          std::string& userId) {
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  if (transactionDepth_ > 0) {
    // Inside a transaction a path that no folder row has is answered without a scan of both
    // tables; a path that one has is looked up as always.
    if (!transactionFolderPaths_) {
      ValueList rows;
      const int code = database_->queryValues(
          rows, "SELECT IFNULL(bucket_id, ''), IFNULL(path, '') FROM folders");
      // Paths that could not be read are never taken for free ones: the lookup below asks.
      if (code == SQLITE_OK || code == kSqliteNoValue) {
        transactionFolderPaths_ = std::make_unique<KeyedTexts>();
        for (size_t i = 0; i + 1 < rows.size(); i += 2) {
          transactionFolderPaths_->set(UTF8ToNative(rows[i]), UTF8ToNative(rows[i + 1]));
        }
      }
    }
    if (transactionFolderPaths_ && !transactionFolderPaths_->has(UTF8ToNative(path))) {
      return StoreRead::kNone;
    }
  }
  ValueList values;
  const StoreRead read = storeReadOf(
      database_->queryValues(values,
                             "SELECT cloud_id, user_id FROM user_bucket_mapping WHERE bucket_id = "
                             "(SELECT bucket_id FROM folders WHERE path ='%q')",
                             path));
  if (read == StoreRead::kFailed) return read;
  if (values.size() < 2) return StoreRead::kNone;
  cloudId = values[0];
  userId = values[1];
  return StoreRead::kFound;
}

StoreRead FileSyncDataManager::readUserOfPath(const std::u16string& path, std::string& cloudId,
                                              std::string& userId, ValueList& userValues) {
  const StoreRead owner = getCloudIdAndUserIdForPath(NativeToUTF8(path), cloudId, userId);
  if (owner != StoreRead::kFound) return owner;
  const StoreRead user = storeReadOf(database_->queryValues(
      userValues, "SELECT user_email, user_account_type FROM users WHERE user_id ='%q'", userId));
  return user == StoreRead::kFailed ? user : StoreRead::kFound;
}

StoreRead FileSyncDataManager::getUserInfoForPath(const std::u16string& path,
                                                  std::u16string& cloudId,
                                                  std::u16string& userEmail,
                                                  std::u16string& accountType,
                                                  std::u16string& userId) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  std::string cloud;
  std::string user;
  ValueList values;
  const StoreRead read = readUserOfPath(path, cloud, user, values);
  if (read != StoreRead::kFound) return read;
  if (values.size() != 2) return StoreRead::kNone;
  cloudId = UTF8ToNative(cloud);
  userId = UTF8ToNative(user);
  userEmail = UTF8ToNative(values[0]);
  accountType = UTF8ToNative(values[1]);
  return StoreRead::kFound;
}

StoreRead FileSyncDataManager::isPathOfKnownUser(const std::u16string& path) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  std::string cloud;
  std::string user;
  ValueList values;
  const StoreRead read = readUserOfPath(path, cloud, user, values);
  if (read != StoreRead::kFound) return read;
  return values.empty() ? StoreRead::kNone : StoreRead::kFound;
}

StoreRead FileSyncDataManager::getActiveUserId(std::u16string& userId) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  ValueList values;
  const StoreRead read = storeReadOf(
      database_->queryValues(values, "SELECT value FROM global_data WHERE key ='active_userID'"));
  if (read == StoreRead::kFound) userId = UTF8ToNative(values.front());
  return read;
}

bool FileSyncDataManager::saveActiveUserId() {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  // A write that did not happen is reported, not answered with true.
  const int code = database_->execute("UPDATE global_data SET value='%q' WHERE key='active_userID'",
                                      currentUserUtf8());
  if (code == SQLITE_OK) noteWriteKeepingFolders();
  if (code != SQLITE_OK) {
    logWriteFailure(
        u"Not able to save the active user id in local db. Error code - %d, and Error msg - %s");
  }
  return commitWrite() && code == SQLITE_OK;
}

// The table's primary key is cloud and user, so a second location for the same pair replaces the
// first. An empty argument is refused before anything is written.
bool FileSyncDataManager::addNewRecordInCustomFolderLocationsTableHelper(const std::string& cloudId,
                                                                         const std::string& userId,
                                                                         const std::string& path) {
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  if (cloudId.empty() || userId.empty() || path.empty()) {
    log(kLogWarning,
        u"addNewRecordInCustomFolderLocationsTableHelper: Cannot insert empty data in DB. Input "
        u"cloudID = %s, userID = %s, syncFolderPath = %s",
        UTF8ToNative(cloudId), UTF8ToNative(userId), UTF8ToNative(path));
    return false;
  }
  bool ok = database_->insertOrReplaceRowWithMap(
      {{"cloud_id", cloudId}, {"user_id", userId}, {"path", path}}, "custom_folder_locations");
  if (!ok) {
    logWriteFailure(
        u"Not able to add record in Custom Folder table. Error code : %d, and Error msg : %s");
  }
  return commitWrite() && ok;
}

bool FileSyncDataManager::addNewRecordInCustomFolderLocationsTable(const std::u16string& cloudId,
                                                                   const std::u16string& path) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  return addNewRecordInCustomFolderLocationsTableHelper(NativeToUTF8(cloudId), currentUserUtf8(),
                                                        NativeToUTF8(path));
}

StoreRead FileSyncDataManager::getCustomFolderPathForCloudId(const std::u16string& cloudId,
                                                             std::u16string& path) {
  if (!usable()) return StoreRead::kFailed;
  NamedLockHolder hold(lock_);
  if (!database_) return StoreRead::kFailed;
  ValueList values;
  const StoreRead read = storeReadOf(database_->queryValues(
      values, "SELECT path FROM  custom_folder_locations WHERE cloud_id='%q' AND user_id='%q'",
      NativeToUTF8(cloudId), currentUserUtf8()));
  if (read == StoreRead::kFound) path = UTF8ToNative(values.front());
  return read;
}

bool FileSyncDataManager::getCustomFolderPathsForCurrentUser(
    std::map<std::u16string, std::u16string>& paths) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  ValueList values;
  const int code =
      database_->queryBound(values,
                            "SELECT cloud_id, path FROM custom_folder_locations WHERE "
                            "user_id = ? AND cloud_id IS NOT NULL AND path IS NOT NULL",
                            {currentUserUtf8()});
  if (code != SQLITE_OK && code != kSqliteNoValue) return false;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    paths.emplace(UTF8ToNative(values[i]), UTF8ToNative(values[i + 1]));
  }
  return true;
}

bool FileSyncDataManager::deleteCustomFolderRecordForCloudId(const std::u16string& cloudId) {
  if (!usable()) return false;
  NamedLockHolder hold(lock_);
  if (!database_) return false;
  if (!database_->deleteRows({{"cloud_id", NativeToUTF8(cloudId)}, {"user_id", currentUserUtf8()}},
                             "custom_folder_locations")) {
    log(kLogInfo, u"Unable to delete record for cloudID - %s", cloudId);
    return false;
  }
  if (!commitWrite()) return false;
  compactAfterDelete();
  return true;
}

}  // namespace filespanel
