// Opening, repair, creation and migration of filesync.db.
#include "foundation/file_utils.h"
#include "foundation/text_utils.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {
namespace {

std::u16string parentFolder(const std::u16string& path) {
  size_t slash = path.find_last_of(kPathSeparator);
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

constexpr const char16_t* kListCommitFailure = u"The Error code is %d and error description is %s";

std::u16string driftwellDatabasePath() {
  std::u16string folder;
  if (!GetKnownFolderPath(KnownFolder::kRoamingAppData, folder)) return {};
  return folder + u"/Quorvin/Driftwell/driftwell.db";
}

}  // namespace

FileSyncDataManager::FileSyncDataManager(LogFn log, AnalyticsEventSender analytics)
    : log_(log),
      analytics_(std::move(analytics)),
      freshStatements_(freshSchemaStatements()),
      versionOneStatements_(versionOneStatements()),
      migrationStatements_(migrationStatements()) {}

FileSyncDataManager::~FileSyncDataManager() = default;

std::u16string FileSyncDataManager::databasePath() {
  NamedLockHolder hold(lock_);
  return databasePathLocked();
}

std::u16string FileSyncDataManager::databasePathLocked() {
  if (databasePath_.empty()) {
    std::u16string folder;
    if (GetKnownFolderPath(KnownFolder::kLocalAppData, folder)) {
      databasePath_ = folder + u"/Quorvin/OOBE/filesync.db";
    }
  }
  return databasePath_;
}

bool FileSyncDataManager::initDatabase() {
  if (ready_.load()) return true;
  std::vector<std::u16string> failedCodeNames;
  bool result;
  {
    NamedLockHolder hold(lock_);
    result = initDatabaseLocked(failedCodeNames);
  }
  // The container is called only once the lock is released, so a re-entrant delivery that
  // needs the store cannot wait on this thread.
  if (analytics_) {
    for (const std::u16string& name : failedCodeNames) {
      analytics_(u"HUBC_FILES_SYNC_ERROR", {{u"Error_Code", name}});
    }
  }
  return result;
}

bool FileSyncDataManager::initDatabaseLocked(std::vector<std::u16string>& failedCodeNames) {
  if (ready_.load()) return true;
  const std::u16string path = databasePathLocked();
  const std::u16string folder = parentFolder(path);
  const bool present = !path.empty() && PathExists(folder) && PathExists(path);
  if (present && IsDirectoryPath(path)) {
    log(kLogTrace,
        u"Same directory with the db name ( %s ) is present in the target location. Going to "
        u"delete it.",
        path);
    DeleteDirectory(path, false, false);  // only an empty directory goes
  }
  database_ = std::make_unique<FileSyncSqliteDbWrapper>();
  ready_.store(true);

  const std::u16string driftwellPath = driftwellDatabasePath();
  bool success;
  if (present) {
    success = openExistingDatabase(path, failedCodeNames);
  } else if (!driftwellPath.empty() && PathExists(driftwellPath)) {
    success = seedFromDriftwellDatabase(driftwellPath, path, failedCodeNames);
  } else {
    success = createFreshDatabase(path, folder, failedCodeNames);
  }

  if (!success) {
    discardDatabase();
    return false;
  }
  if (isDatabaseCorrupted()) {
    log(kLogWarning, u"filesync db found to be corrupted. So going to create a fresh database");
    if (deleteDatabaseFiles()) {
      database_->openDatabase(path);
      createLatestSchema();
    } else {
      log(kLogWarning, u"Clean up db fails as filesync db is not able to delete");
    }
  }
  return true;
}

bool FileSyncDataManager::openExistingDatabase(const std::u16string& path,
                                               std::vector<std::u16string>& failedCodeNames) {
  int code = database_->openDatabase(path);
  if (code != SQLITE_OK) {
    log(kLogWarning, u"filesync db exists but error in init . So going to create a fresh database");
    recreateDatabase(code, failedCodeNames);
  }
  if (upgradeSchema(code)) return true;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    // Another connection holds the file: it is in use, not damaged, so it is kept for the next
    // start instead of being deleted with everything in it.
    log(kLogWarning,
        u"filesync db is locked by another connection. Error code - %d. Not using it this time",
        code);
  } else {
    log(kLogWarning,
        u"filesync db exists and we were going to update this to latest version but error came. "
        u"So going to create a fresh database");
    recreateDatabase(code, failedCodeNames);
  }
  return false;
}

bool FileSyncDataManager::seedFromDriftwellDatabase(const std::u16string& driftwellPath,
                                                    const std::u16string& path,
                                                    std::vector<std::u16string>& failedCodeNames) {
  log(kLogFine, u"Going to copy driftwell data from path: %s", driftwellPath);
  CopyFileFromSourceToDestination(driftwellPath, path);
  int code = database_->openDatabase(path);
  if (code != SQLITE_OK) {
    log(kLogWarning,
        u"filesync db was copied but error in init after that. So going to create a fresh "
        u"database");
    // Ready only on a file the recreation completed; an empty one is for the next start.
    return recreateDatabase(code, failedCodeNames);
  }
  int seedCode = migrateFromDriftwellSchema();
  int upgradeCode = 0;
  bool upgraded = upgradeSchema(upgradeCode);
  if (seedCode == 0 && upgraded) {
    // The custom folder rows get their clouds only now: the mapping table has its present
    // name from version 6 on, and before that every custom location would be dropped. All of
    // them or none: a half-done assignment counts as a failed seed.
    beginTransaction();
    int assignCode = SQLITE_OK;
    const bool assigned = assignCustomFolderClouds(assignCode);
    if (!endTransaction(assigned)) seedCode = assignCode != SQLITE_OK ? assignCode : SQLITE_ERROR;
  }
  if (seedCode != 0 || upgradeCode != 0) {
    const bool recreated =
        recreateDatabase(seedCode != 0 ? seedCode : upgradeCode, failedCodeNames);
    return upgraded && recreated;
  }
  return upgraded;
}

bool FileSyncDataManager::createFreshDatabase(const std::u16string& path,
                                              const std::u16string& folder,
                                              std::vector<std::u16string>& failedCodeNames) {
  log(kLogInfo, u"Going to create the filesync DB at path ( %s ) and apply the latest schema - %d",
      path, kFileSyncSchemaVersion);
  // A fresh home has no folder for the file yet; SQLite creates the file but not its folder.
  CreateDirectoryPath(folder);
  int code = database_->openDatabase(path);
  if (code != SQLITE_OK) {
    log(kLogWarning,
        u"Driftwell db and filesync db both don't exist. So going to create a fresh database");
    recreateDatabase(code, failedCodeNames);
  }
  return createLatestSchema();
}

void FileSyncDataManager::closeDatabase() {
  NamedLockHolder hold(lock_);
  if (!ready_.load()) return;
  if (database_) database_->commit();
  discardDatabase();
}

void FileSyncDataManager::discardDatabase() {
  if (database_) database_->closeConnection();
  database_.reset();
  ready_.store(false);
}

bool FileSyncDataManager::runStatementList(const StatementList& statements, int& code) {
  code = SQLITE_OK;
  for (const std::string& statement : statements) {
    // The statements are fixed texts without a "%"; they pass through the formatting unchanged.
    code = database_->execute("%s", statement);
    if (code != SQLITE_OK) {
      log(kLogError, u"There is some error is executing this query - %s", UTF8ToNative(statement));
      log(kLogError, u"The Error code is %d and error description is %s", code,
          UTF8ToNative(database_->lastErrorText()));
      return false;
    }
  }
  return true;
}

bool FileSyncDataManager::finishStatementList(bool ok, int& code, int32_t level,
                                              const char16_t* commitFailure) {
  if (ok) {
    code = database_->execute("COMMIT");
    if (code == SQLITE_OK) return true;
    log(level, commitFailure, code, UTF8ToNative(database_->lastErrorText()));
  }
  if (database_->inTransaction()) database_->execute("ROLLBACK");
  return false;
}

// The list runs as one transaction, so a failure part-way leaves no half-made schema behind:
// the file keeps what it had, and the next start sees it unreadable and recreates it.
bool FileSyncDataManager::createLatestSchema() {
  if (!ready_.load() || !database_) return false;
  int code;
  if (!database_->inTransaction()) database_->execute("BEGIN");
  return finishStatementList(runStatementList(freshStatements_, code), code, kLogError,
                             kListCommitFailure);
}

int FileSyncDataManager::migrateFromDriftwellSchema() {
  int code;
  if (!database_->inTransaction()) database_->execute("BEGIN");
  finishStatementList(runStatementList(versionOneStatements_, code), code, kLogError,
                      kListCommitFailure);
  return code;
}

bool FileSyncDataManager::assignCustomFolderClouds(int& code) {
  // Every statement must work: a user whose rows were deleted but not written again would lose
  // the custom location. `code` keeps the first failure.
  const auto failed = [&code](int result) {
    if (result == SQLITE_OK || result == kSqliteNoValue) return false;
    code = result;
    return true;
  };
  ValueList users;
  if (failed(database_->queryValues(users, "SELECT user_id FROM custom_folder_locations"))) {
    return false;
  }
  for (const std::string& user : users) {
    ValueList clouds;
    ValueList paths;
    if (failed(database_->queryValues(
            clouds, "SELECT cloud_id FROM user_bucket_mapping WHERE user_id ='%q'", user)) ||
        failed(database_->queryValues(
            paths, "SELECT path FROM custom_folder_locations WHERE user_id ='%q'", user)) ||
        failed(
            database_->execute("DELETE FROM custom_folder_locations WHERE user_id='%q'", user))) {
      return false;
    }
    if (paths.empty()) continue;
    for (const std::string& cloud : clouds) {
      // An empty input is refused and logged by the insert, and skipped as it always was.
      const bool refused = cloud.empty() || user.empty() || paths.front().empty();
      if (!addNewRecordInCustomFolderLocationsTableHelper(cloud, user, paths.front()) && !refused) {
        code = database_->lastResultCode();
        return false;
      }
    }
  }
  return true;
}

bool FileSyncDataManager::applySchemaVersion(int version, int& code) {
  log(kLogTrace, u"Loading schema version %d", version);
  code = SQLITE_OK;
  if (version < 1 || version > static_cast<int>(migrationStatements_.size())) return true;
  database_->execute("BEGIN");
  for (const std::string& statement : migrationStatements_[static_cast<size_t>(version - 1)]) {
    log(kLogTrace, u"Processing schema statement: %s", UTF8ToNative(statement));
    code = database_->execute("%s", statement);
    if (code != SQLITE_OK) {
      log(kLogWarning, u"Processing schema statement: %s", UTF8ToNative(statement));
      log(kLogWarning, u"Error initializing the schema.Error code - %d, and Error msg - %s", code,
          UTF8ToNative(database_->lastErrorText()));
      database_->execute("ROLLBACK");
      return false;
    }
  }
  // A version whose commit failed is not reached: the next one would build on rows that are
  // not there.
  return finishStatementList(true, code, kLogWarning,
                             u"Error initializing the schema.Error code - %d, and Error msg - %s");
}

bool FileSyncDataManager::upgradeSchema(int& code) {
  code = SQLITE_OK;
  ValueList values;
  int readCode =
      database_->queryValues(values, "SELECT value FROM global_data WHERE key = 'schema_version'");
  if (readCode != SQLITE_OK || values.empty()) {
    // A busy file is reported as such; anything else unreadable counts as malformed.
    code = readCode == SQLITE_BUSY || readCode == SQLITE_LOCKED ? readCode : SQLITE_CORRUPT;
    return false;
  }
  const int64_t version = StringToInt64(UTF8ToNative(values.front()));
  if (version >= kFileSyncSchemaVersion) return true;
  log(kLogInfo, u"Going to apply the latest schema");
  for (int next = static_cast<int>(version < 0 ? 0 : version) + 1; next <= kFileSyncSchemaVersion;
       ++next) {
    if (!applySchemaVersion(next, code)) return false;
  }
  return true;
}

bool FileSyncDataManager::recreateDatabase(int code, std::vector<std::u16string>& failedCodeNames) {
  log(kLogWarning, u"Not able to init the current db. Going to delete it and create a new one. ");
  failedCodeNames.push_back(UTF8ToNative(sqliteResultName(code)));
  if (!deleteDatabaseFiles()) return false;
  return database_->openDatabase(databasePathLocked()) == SQLITE_OK && createLatestSchema();
}

bool FileSyncDataManager::deleteDatabaseFiles() {
  if (database_) database_->closeConnection();
  const std::u16string path = databasePathLocked();
  DeleteFilePath(path + u"-journal", false);
  return DeleteFilePath(path, true);
}

bool FileSyncDataManager::isDatabaseCorrupted() {
  ValueList values;
  if (database_->queryValues(
          values, "SELECT DISTINCT cloud_id, user_id from user_bucket_mapping") == SQLITE_ERROR) {
    return true;
  }
  // Damage in a table that the query above does not read would make every later write to it
  // fail, start after start; the quick check reads every page once.
  ValueList verdict;
  const int code = database_->queryValues(verdict, "PRAGMA quick_check");
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return false;
  return code != SQLITE_OK || verdict.empty() || verdict.front() != "ok";
}

}  // namespace filespanel
