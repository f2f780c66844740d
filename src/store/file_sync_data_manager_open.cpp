// Opening, repair, creation and migration of filesync.db.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/text_utils.h"
#include "store/damaged_store_salvage.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {
namespace {

// The files SQLite may keep beside a database; each goes with the database when it is set aside.
constexpr const char16_t* kCompanionSuffixes[] = {u"-journal", u"-wal", u"-shm"};
constexpr const char16_t* kDamagedInfix = u".damaged-";
// How many damaged files are kept beside the store; older ones go when another is set aside.
constexpr size_t kDamagedFilesKept = 3;

// Whether a failure says the file itself cannot serve (replaced), rather than one that can pass:
// I/O errors, a busy or locked file, a full disk, no memory, access denied (left for a later
// start).
bool isDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT ||
         primary == SQLITE_ERROR || primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH ||
         primary == SQLITE_SCHEMA;
}

// Damage as above, or an "out of memory" that the file at `path` gives whatever memory there is.
bool isDamageOf(int code, const std::u16string& path) {
  return isDamage(code) || ((code & 0xff) == SQLITE_NOMEM && fileReadsOutOfMemory(path));
}

bool isBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string utcStamp() {
  namespace chrono = std::chrono;
  const auto now = chrono::system_clock::now();
  const auto day = chrono::floor<chrono::days>(now);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss time{chrono::floor<chrono::seconds>(now - day)};
  char text[32];
  std::snprintf(text, sizeof(text), "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::u16string parentFolder(const std::u16string& path) {
  size_t slash = path.find_last_of(kPathSeparator);
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string fileNameOf(const std::u16string& path) {
  size_t slash = path.find_last_of(kPathSeparator);
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool endsWith(const std::u16string& text, const std::u16string& tail) {
  return text.size() > tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name beside `path` that nothing has yet and that sorts after every damaged file kept:
// "<path>.damaged-<UTC time>", with a two-digit counter after the highest one kept when another
// file was set aside within the same second.
std::u16string freeDamagedName(const std::u16string& path) {
  std::u16string base = path + kDamagedInfix + UTF8ToNative(utcStamp());
  const std::u16string baseName = fileNameOf(base);
  int highest = 0;  // 0: no file of this second; 1: the one without a counter
  std::vector<std::u16string> names;
  if (ListDirectoryNames(parentFolder(base), names)) {
    for (const std::u16string& name : names) {
      if (name == baseName) {
        highest = std::max(highest, 1);
      } else if (name.rfind(baseName + u"-", 0) == 0 && name.size() == baseName.size() + 3 &&
                 name[baseName.size() + 1] >= u'0' && name[baseName.size() + 1] <= u'9' &&
                 name[baseName.size() + 2] >= u'0' && name[baseName.size() + 2] <= u'9') {
        highest = std::max(
            highest, (name[baseName.size() + 1] - u'0') * 10 + (name[baseName.size() + 2] - u'0'));
      }
    }
  }
  if (highest == 0) return base;
  const int next = highest + 1;
  return base + (next < 10 ? u"-0" : u"-") + IntToString(next);
}

// Deletes the empty file this start made for a fresh store unless a journal lies beside it: that
// is SQLite's to replay, so then both stay for the next start.
void deleteUnlessJournalled(const std::u16string& path) {
  for (const char16_t* suffix : kCompanionSuffixes) {
    if (PathExists(path + suffix)) return;
  }
  DeleteFilePath(path, true);
}

// Removes the damaged files beside `path` but the newest kDamagedFilesKept, with their companions.
void pruneDamagedFiles(const std::u16string& path) {
  const std::u16string folder = parentFolder(path);
  const std::u16string prefix = fileNameOf(path) + kDamagedInfix;
  std::vector<std::u16string> names;
  if (!ListDirectoryNames(folder, names)) return;
  std::vector<std::u16string> kept;
  for (const std::u16string& name : names) {
    if (name.rfind(prefix, 0) != 0) continue;
    bool companion = false;
    for (const char16_t* suffix : kCompanionSuffixes)
      companion = companion || endsWith(name, suffix);
    if (!companion) kept.push_back(name);
  }
  if (kept.size() <= kDamagedFilesKept) return;
  // The UTC time in the name sorts them oldest first.
  std::sort(kept.begin(), kept.end());
  for (size_t i = 0; i + kDamagedFilesKept < kept.size(); ++i) {
    const std::u16string old = folder + kPathSeparator + kept[i];
    DeleteFilePath(old, true);
    for (const char16_t* suffix : kCompanionSuffixes) {
      if (PathExists(old + suffix)) DeleteFilePath(old + suffix, true);
    }
  }
}

constexpr const char16_t* kListCommitFailure = u"The Error code is %d and error description is %s";

std::u16string driftwellDatabasePath() {
  std::u16string folder;
  if (!GetKnownFolderPath(KnownFolder::kRoamingAppData, folder)) return {};
  return folder + u"/Quorvin/Driftwell/driftwell.db";
}

}  // namespace

FileSyncDataManager::FileSyncDataManager(const HostCallbacks* callbacks, StoreAnalytics& analytics)
    : callbacks_(callbacks),
      analytics_(analytics),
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
  for (const std::u16string& name : failedCodeNames) {
    analytics_.sendEvent(u"HUBC_FILES_SYNC_ERROR", {{u"Error_Code", name}});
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
  folderPathsRead_.reset();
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
  int checkCode = SQLITE_OK;
  switch (checkDatabase(checkCode)) {
    case DatabaseCheck::kHealthy:
      return true;
    case DatabaseCheck::kUnreadable:
      keepForLaterStart(checkCode, u"filesync db could not be checked", failedCodeNames);
      discardDatabase();
      return false;
    case DatabaseCheck::kDamaged:
      log(kLogWarning, u"filesync db found to be corrupted. So going to create a fresh database");
      // What the check finds is logged, not sent as an analytics event.
      if (std::vector<std::u16string> unreported;
          replaceDamagedDatabase(SQLITE_CORRUPT, unreported)) {
        return true;
      }
      discardDatabase();
      return false;
  }
  return true;
}

bool FileSyncDataManager::keepForLaterStart(int code, const char16_t* what,
                                            std::vector<std::u16string>& failedCodeNames) {
  // The file may be fine once the disk, the memory or the other connection lets go, so it stays
  // exactly as it is for the next start.
  log(kLogWarning, u"%s. Error code - %d. Not using it this time; the next start tries again", what,
      code);
  // Another connection holding the file is no fault of it worth reporting.
  if (!isBusy(code)) failedCodeNames.push_back(UTF8ToNative(sqliteResultName(code)));
  return false;
}

bool FileSyncDataManager::openExistingDatabase(const std::u16string& path,
                                               std::vector<std::u16string>& failedCodeNames) {
  // Opening reads nothing of the file, so a failed open is never damage.
  int code = database_->openDatabase(path);
  if (code != SQLITE_OK) {
    return keepForLaterStart(code, u"filesync db exists but could not be opened", failedCodeNames);
  }
  if (upgradeSchema(code)) return true;
  if (!isDamageOf(code, path)) {
    return keepForLaterStart(
        code, u"filesync db exists but could not be read or brought up to date", failedCodeNames);
  }
  log(kLogWarning,
      u"filesync db exists and we were going to update this to latest version but error came. "
      u"So going to create a fresh database");
  // This run ends unready; the fresh file is used from the next start on.
  replaceDamagedDatabase(code, failedCodeNames);
  return false;
}

bool FileSyncDataManager::seedFromDriftwellDatabase(const std::u16string& driftwellPath,
                                                    const std::u16string& path,
                                                    std::vector<std::u16string>& failedCodeNames) {
  log(kLogFine, u"Going to copy driftwell data from path: %s", driftwellPath);
  CopyFileFromSourceToDestination(driftwellPath, path);
  int code = database_->openDatabase(path);
  if (code != SQLITE_OK && !isDamage(code)) return dropSeedCopy(code, failedCodeNames);
  if (code != SQLITE_OK) {
    log(kLogWarning,
        u"filesync db was copied but error in init after that. So going to create a fresh "
        u"database");
    // Ready only on a file the recreation completed; an empty one is for the next start.
    return replaceDamagedDatabase(code, failedCodeNames);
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
    // A commit that failed, or a transaction SQLite ended itself, is the disk's doing.
    if (!endTransaction(assigned)) seedCode = assignCode != SQLITE_OK ? assignCode : SQLITE_IOERR;
  }
  if (seedCode != 0 || upgradeCode != 0) {
    const int failure = seedCode != 0 ? seedCode : upgradeCode;
    if (!isDamage(failure)) return dropSeedCopy(failure, failedCodeNames);
    const bool recreated = replaceDamagedDatabase(failure, failedCodeNames);
    return upgraded && recreated;
  }
  return upgraded;
}

bool FileSyncDataManager::dropSeedCopy(int code, std::vector<std::u16string>& failedCodeNames) {
  // The copy holds nothing but what the engine's database still has, which is left untouched:
  // without the copy the next start seeds again instead of finding a half-migrated file. Its
  // journal goes with it, as the only records it could bring back are the engine's own.
  database_->closeConnection();
  const std::u16string path = databasePathLocked();
  DeleteFilePath(path, true);
  for (const char16_t* suffix : kCompanionSuffixes) DeleteFilePath(path + suffix, true);
  return keepForLaterStart(code, u"filesync db could not be seeded from the engine's database",
                           failedCodeNames);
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
    deleteUnlessJournalled(path);
    log(kLogWarning,
        u"Driftwell db and filesync db both don't exist. So going to create a fresh database");
    return keepForLaterStart(code, u"filesync db could not be created", failedCodeNames);
  }
  if (createLatestSchema()) return true;
  // The file was made just now and holds nothing, so without it the next start begins afresh.
  database_->closeConnection();
  deleteUnlessJournalled(path);
  return keepForLaterStart(database_->lastResultCode(), u"filesync db could not be created",
                           failedCodeNames);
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
  folderPathsRead_.reset();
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
    // A failure that can pass is reported as itself; a file without a version it can read
    // counts as malformed.
    code = readCode == SQLITE_OK || readCode == kSqliteNoValue ||
                   isDamageOf(readCode, databasePathLocked())
               ? SQLITE_CORRUPT
               : readCode;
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

bool FileSyncDataManager::replaceDamagedDatabase(int code,
                                                 std::vector<std::u16string>& failedCodeNames) {
  log(kLogWarning,
      u"Not able to init the current db. Going to keep it aside and create a new one.");
  failedCodeNames.push_back(UTF8ToNative(sqliteResultName(code)));
  const std::u16string aside = setDamagedFileAside();
  if (aside.empty()) {
    log(kLogWarning, u"Clean up db fails as filesync db is not able to delete");
    return false;
  }
  if (database_->openDatabase(databasePathLocked()) != SQLITE_OK || !createLatestSchema()) {
    return false;
  }
  takeInSalvagedRows(aside);
  return true;
}

std::u16string FileSyncDataManager::setDamagedFileAside() {
  database_->closeConnection();
  const std::u16string path = databasePathLocked();
  std::u16string aside = freeDamagedName(path);
  // Renamed, never deleted: the damaged file and any journal beside it are the user's records
  // still, and a journal is SQLite's to replay, so they move together.
  if (!RenamePathWithoutReplace(path, aside)) return {};
  for (const char16_t* suffix : kCompanionSuffixes) {
    if (PathExists(path + suffix)) RenamePathWithoutReplace(path + suffix, aside + suffix);
  }
  pruneDamagedFiles(path);
  return aside;
}

void FileSyncDataManager::takeInSalvagedRows(const std::u16string& aside) {
  const SalvagedRows rows = salvageDamagedStore(aside);
  size_t taken[4] = {0, 0, 0, 0};
  const std::pair<const std::vector<ColumnMap>*, const char*> tables[] = {
      {&rows.users, "users"},
      {&rows.mappings, "user_bucket_mapping"},
      {&rows.folders, "folders"},
      {&rows.customLocations, "custom_folder_locations"}};
  database_->execute("BEGIN");
  for (size_t t = 0; t < 4; ++t) {
    for (const ColumnMap& row : *tables[t].first) {
      if (database_->insertOrReplaceRowWithMap(row, tables[t].second)) ++taken[t];
    }
  }
  if (rows.hasActiveUser) {
    database_->execute("UPDATE global_data SET value='%q' WHERE key='active_userID'",
                       rows.activeUserId);
  }
  int code = SQLITE_OK;
  if (!finishStatementList(true, code, kLogWarning,
                           u"Not able to keep the rows read back from the damaged filesync db. "
                           u"Error code - %d, and Error msg - %s")) {
    taken[0] = taken[1] = taken[2] = taken[3] = 0;
  }
  log(kLogWarning,
      u"The damaged filesync db is kept as %s; read back from it: %d users, %d clouds, %d "
      u"folders and %d custom folder locations",
      aside, static_cast<int>(taken[0]), static_cast<int>(taken[1]), static_cast<int>(taken[2]),
      static_cast<int>(taken[3]));
}

FileSyncDataManager::DatabaseCheck FileSyncDataManager::checkDatabase(int& code) {
  ValueList values;
  code =
      database_->queryValues(values, "SELECT DISTINCT cloud_id, user_id from user_bucket_mapping");
  if (code != SQLITE_OK && code != kSqliteNoValue) {
    return isDamageOf(code, databasePathLocked()) ? DatabaseCheck::kDamaged
                                                  : DatabaseCheck::kUnreadable;
  }
  // Damage in a table that the query above does not read would make every later write to it
  // fail, start after start; the quick check reads every page once.
  ValueList verdict;
  code = database_->queryValues(verdict, "PRAGMA quick_check");
  if (code == SQLITE_OK && !verdict.empty() && verdict.front() == "ok") {
    return DatabaseCheck::kHealthy;
  }
  // The check reports a page it could not read as a finding ("... error code=266"), so a finding
  // that names a failure that can pass is no damage.
  constexpr std::string_view kErrorCode = "error code=";
  for (const std::string& finding : verdict) {
    const size_t at = finding.find(kErrorCode);
    if (at == std::string::npos) continue;
    const int found =
        static_cast<int>(StringToInt64(UTF8ToNative(finding.substr(at + kErrorCode.size()))));
    if (!isDamage(found)) {
      code = found;
      return DatabaseCheck::kUnreadable;
    }
  }
  return code == SQLITE_OK || isDamageOf(code, databasePathLocked()) ? DatabaseCheck::kDamaged
                                                                     : DatabaseCheck::kUnreadable;
}

}  // namespace filespanel
