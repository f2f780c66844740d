// FileSyncDataManager: the system's own database, filesync.db, and every read and write of it.
//
// It finds the file in the user's local application-data folder, opens it, seeds it once from the
// sync engine's older database, migrates it to the current schema one transaction per version,
// and recreates a file it cannot open, read or migrate. On top of that it keeps the user rows, the
// mapping of the current user's clouds to buckets (name, sync status, favorite flag), the folder
// of each bucket, custom folder locations and the active user.
//
// Shared between threads: every operation holds the re-entrant database lock
// "HUBC.FILES.BL.DB.LOCK.ID" around its statements, so one operation may call another. Record
// operations answer false, without taking the lock, while the store is not ready.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "filespanel/plugin.h"
#include "foundation/log_sink.h"
#include "foundation/named_lock.h"
#include "foundation/session_listener.h"
#include "plugin/host_callbacks.h"
#include "store/file_sync_schema.h"
#include "store/file_sync_sqlite_db_wrapper.h"
#include "store/store_analytics.h"
#include "store/store_read.h"

namespace filespanel {

inline constexpr const char16_t* kPublicCloudId = u"00000000-0000-0000-0000-000000000000";
// The public cloud's bucket id until the sync engine reports the real one.
inline constexpr const char16_t* kPlaceholderBucketId = u"x";

// Whether making room for a sync folder may keep a folder of the current user where it is (when it
// already has its cloud's name) or moves any owner's folder aside.
enum class OwnerCheck { kCheckCurrentUser, kAnyOwner };

class FileSyncDataManager : public SessionListener {
 public:
  // The store's log lines go to the host's log callback, read when a line is written (so a store
  // built before the host is known logs once it is; null: no lines); `analytics` sends the
  // recreation event. The store stays unready until initDatabase().
  explicit FileSyncDataManager(const HostCallbacks* callbacks = nullptr,
                               StoreAnalytics& analytics = StoreAnalytics::none());
  // Neither commits nor closes; that is closeDatabase().
  ~FileSyncDataManager();
  FileSyncDataManager(const FileSyncDataManager&) = delete;
  FileSyncDataManager& operator=(const FileSyncDataManager&) = delete;

  // --- Opening and closing -------------------------------------------------------------------
  // Opens, repairs, creates or migrates filesync.db; true when the store is ready. The analytics
  // events of a recreation are sent after the lock is released.
  bool initDatabase() EXCLUDES(lock_);
  // Commits what is open, closes the connection and leaves the store unready.
  void closeDatabase() EXCLUDES(lock_);
  // SessionListener: the host shuts down, so what is open is committed and the store closed.
  void shuttingDown() override { closeDatabase(); }
  bool isReady() const { return ready_.load(); }
  // $XDG_DATA_HOME/Quorvin/OOBE/filesync.db (through the local application-data folder),
  // computed on first use and kept.
  std::u16string databasePath() EXCLUDES(lock_);

  // The signed-in user; every operation that speaks of "the current user" uses its id.
  void setCurrentUser(const std::u16string& email, const std::u16string& userId,
                      const std::u16string& accountType) EXCLUDES(lock_);
  std::u16string currentUserId() const EXCLUDES(lock_);
  std::u16string currentUserEmail() const EXCLUDES(lock_);
  std::u16string currentUserAccountType() const EXCLUDES(lock_);

  // The lock for compound operations that call several record operations as one.
  NamedLock& databaseLock() { return lock_; }

  // One transaction over many record operations, held by the caller. It holds the database lock
  // while it lives; the record operations run inside it leave their commits to it, so a batch of
  // writes costs one commit, and whatever it has not committed is rolled back when it goes.
  // Transactions of one thread nest: an inner one joins the outer, and one left uncommitted rolls
  // the outer back as well. A folder moved on disk meanwhile cannot be rolled back, so the
  // compound operations commit what was written before such a move and the record that follows
  // it; a rollback goes back to the last of those.
  class SCOPED_CAPABILITY Transaction {
   public:
    // How a nested transaction that is not committed ends: it rolls the outer one back as well,
    // or it takes back only its own writes (a savepoint), and the outer one keeps what it wrote
    // before. One that takes back its own must not move a folder inside: the commit before a
    // move would end the savepoint, and then its failure rolls the outer one back as well.
    enum class Undo { kWhole, kOwnWrites };
    explicit Transaction(FileSyncDataManager& store, Undo undo = Undo::kWhole) ACQUIRE(store.lock_);
    ~Transaction() RELEASE();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // True when what was written inside is kept: false after a failed commit, after an inner
    // transaction that was not committed, or when a failing statement ended the transaction
    // (SQLite does so after a full disk or an I/O error); then nothing more is kept.
    bool commit();

   private:
    FileSyncDataManager& store_;
    bool done_ = false;
    bool savepoint_ = false;
    bool failedBefore_ = false;
  };

  // --- Buckets and folders ------------------------------------------------------------------
  // A read answers kFound with its outputs set, kNone when there is no such row, and kFailed
  // (outputs untouched) when it could not read, which includes a store that is not ready.
  // These two skip the ready flag: other operations call them while they hold the lock.
  StoreRead getBucketIdForUserIdAndCloudID(const std::u16string& userId,
                                           const std::u16string& cloudId, std::u16string& bucketId);
  StoreRead getBucketIdForPath(const std::u16string& path, std::u16string& bucketId);

  StoreRead getBucketIdForCloudId(const std::u16string& cloudId, std::u16string& bucketId);
  StoreRead getPathForBucketId(const std::u16string& bucketId, std::u16string& path);
  bool setPathForBucketId(const std::u16string& bucketId, const std::u16string& path);
  bool addNewRecordInBucketTable(const std::u16string& bucketId, const std::u16string& path);
  bool setBucketIdForUserIdAndCloudID(const std::u16string& userId, const std::u16string& cloudId,
                                      const std::u16string& bucketId);
  // Inserts or replaces the current user's mapping row of a cloud, then commits.
  bool addNewRecordInUserBucketMappingTable(const std::u16string& cloudId,
                                            const std::u16string& cloudName,
                                            const std::u16string& bucketId,
                                            const std::u16string& syncStatus);
  StoreRead getSyncFolderPathForCloudId(const std::u16string& cloudId, std::u16string& path);
  bool setSyncFolderPathForCloudId(const std::u16string& cloudId, const std::u16string& path);
  bool setSyncFolderPathForUserIdAndCloudId(const std::u16string& userId,
                                            const std::u16string& cloudId,
                                            const std::u16string& path);
  StoreRead getSyncFolderPathForCurrentUser(std::u16string& path);
  // The sync folder path of each of the current user's clouds that has one, in one read, as
  // getSyncFolderPathForCloudId finds them: a sign-in asks it of every cloud. False when the
  // read failed.
  [[nodiscard]] bool getSyncFolderPathsForCurrentUser(
      std::map<std::u16string, std::u16string>& paths);
  // Deletes the mapping and folder rows of the bucket at `path`, then compacts the file.
  bool deleteRecordsForPath(const std::u16string& path);

  // --- The current user's clouds ------------------------------------------------------------
  StoreRead getSyncStatusForCloudId(const std::u16string& cloudId, std::u16string& status);
  bool setSyncStatusForCloudId(const std::u16string& cloudId, const std::u16string& status);
  // Every (cloud id, status) pair in order, as setSyncStatusForCloudId stores each, in one
  // transaction: the current user's statuses are read in one statement and only the rows whose
  // value differs are written (when that read fails, every pair is written). False when a write
  // failed; the others are kept, as they would be one by one.
  bool setSyncStatusesForCloudIds(
      const std::vector<std::pair<std::u16string, std::u16string>>& statuses);
  StoreRead getCloudNameForCloudId(const std::u16string& cloudId, std::u16string& name);
  bool setCloudNameForCloudId(const std::u16string& cloudId, const std::u16string& name);
  StoreRead getFavoriteForCloudId(const std::u16string& cloudId, std::u16string& favorite);
  bool setFavoriteForCloudId(const std::u16string& cloudId, const std::u16string& favorite);
  StoreRead getCloudNameAndPathForCloudId(const std::u16string& cloudId, std::u16string& path,
                                          std::u16string& cloudName);
  // Sets every cloud of the current user back to favorite "yes".
  bool resetFavoritesForCurrentUser();

  // --- Users ----------------------------------------------------------------------------------
  StoreRead isCurrentUserKnown();
  bool addNewRecordInUsersTable();
  // Skips the ready flag, like the two bucket helpers.
  StoreRead getCloudIdAndUserIdForPath(const std::string& path, std::string& cloudId,
                                       std::string& userId);
  StoreRead getUserInfoForPath(const std::u16string& path, std::u16string& cloudId,
                               std::u16string& userEmail, std::u16string& accountType,
                               std::u16string& userId);
  StoreRead isPathOfKnownUser(const std::u16string& path);
  StoreRead getActiveUserId(std::u16string& userId);
  bool saveActiveUserId();

  // --- Custom folder locations --------------------------------------------------------------
  // Refuses any empty input; skips the ready flag, like the two bucket helpers.
  bool addNewRecordInCustomFolderLocationsTableHelper(const std::string& cloudId,
                                                      const std::string& userId,
                                                      const std::string& path);
  bool addNewRecordInCustomFolderLocationsTable(const std::u16string& cloudId,
                                                const std::u16string& path);
  StoreRead getCustomFolderPathForCloudId(const std::u16string& cloudId, std::u16string& path);
  // The custom folder location of each of the current user's clouds that has one, in one read.
  // False when the read failed.
  [[nodiscard]] bool getCustomFolderPathsForCurrentUser(
      std::map<std::u16string, std::u16string>& paths);
  bool deleteCustomFolderRecordForCloudId(const std::u16string& cloudId);

  // --- Sync folders: naming, making room, provisioning -------------------------------------
  // These combine record operations with moves on disk. They hold the lock only around their
  // statements, never while a folder is moved or the analytics events are sent.
  //
  // The folder name of one of the current user's clouds: syncFolderNameForCloudId, or, when
  // another of the user's clouds would get the same name, that name followed by the cloud id, so
  // no two clouds share a folder. `baseName`, when given, receives syncFolderNameForCloudId's name.
  std::u16string folderNameForCloud(const std::u16string& cloudId, const std::u16string& cloudName,
                                    std::u16string* baseName = nullptr);
  // Cloud id → folder path of every cloud of the current user that has a folder row.
  StoreRead getSyncFoldersForCurrentUser(std::map<std::u16string, std::u16string>& folders);
  // The folder that holds the current user's first sync folder, else the user profile folder;
  // false when the store could not be read.
  bool defaultSyncFolderLocation(std::u16string& location);
  // Makes `path` usable as a sync folder of the current user: a folder registered to a user is
  // renamed (to its cloud's name, or aside to its owner's e-mail) and its record follows it.
  // True when the path is free or already right; for a path no user owns, only when nothing is
  // there.
  bool makeRoomForSyncFolder(const std::u16string& path, OwnerCheck check);
  // makeRoomForSyncFolder, and when that fails: tried once more for a path a user owns, else what
  // occupies the path is archived and any stale record of the path deleted.
  bool freeSyncFolderPath(const std::u16string& path);
  // Adds the current user's mapping row for a cloud (and, but for the public cloud, its folder
  // row) after freeing its folder path; an empty `folderPath` means the default one.
  bool addNewCloudRecord(const std::u16string& cloudId, const std::u16string& cloudName,
                         const std::u16string& folderPath, const std::u16string& syncStatus);
  // Adds the clouds that have no record, and renames the folders of those whose (new) name asks
  // for another folder name. Stops with false at the first cloud that cannot be handled.
  bool updateCurrentUserCloudsData(const std::map<std::u16string, std::u16string>& clouds);
  // Gives the public cloud the bucket the sync engine reported (empty: the user's own) and moves
  // its folder where that bucket's folder belongs.
  bool updateBucketIdForCurrentUser(const std::u16string& reportedBucketId);
  // A sign-in's updateCurrentUserCloudsData and then updateBucketIdForCurrentUser, in one
  // transaction, so that the disk waits for one commit instead of two. What each keeps when the
  // other fails is as when each committed alone: a bucket that cannot be set takes back only its
  // own writes, and a cloud list that cannot be recorded stops before the bucket.
  enum class SignInRecords { kRecorded, kCloudsFailed, kBucketFailed };
  SignInRecords updateCloudsAndBucketForCurrentUser(
      const std::map<std::u16string, std::u16string>& clouds,
      const std::u16string& reportedBucketId);

 private:
  template <typename... Args>
  void log(int32_t level, const char16_t* format, const Args&... args) const {
    writeLog(callbacks_ != nullptr ? callbacks_->log() : nullptr, level, kComponentPanel,
             u"FileSyncDataManager", format, args...);
  }

  // Opening and migration, run by initDatabase() under the lock.
  bool initDatabaseLocked(std::vector<std::u16string>& failedCodeNames) REQUIRES(lock_);
  // The three ways a store comes to be: the file already there, a copy of the sync engine's
  // database, or a fresh one. Each answers whether the store is usable.
  bool openExistingDatabase(const std::u16string& path,
                            std::vector<std::u16string>& failedCodeNames) REQUIRES(lock_);
  bool seedFromDriftwellDatabase(const std::u16string& driftwellPath, const std::u16string& path,
                                 std::vector<std::u16string>& failedCodeNames) REQUIRES(lock_);
  bool createFreshDatabase(const std::u16string& path, const std::u16string& folder,
                           std::vector<std::u16string>& failedCodeNames) REQUIRES(lock_);
  std::u16string databasePathLocked() REQUIRES(lock_);
  bool createLatestSchema() REQUIRES(lock_);
  int migrateFromDriftwellSchema() REQUIRES(lock_);
  bool assignCustomFolderClouds(int& code) REQUIRES(lock_);
  bool applySchemaVersion(int version, int& code) REQUIRES(lock_);
  bool upgradeSchema(int& code) REQUIRES(lock_);
  // A failure that can pass: logged, reported unless the file is only busy, and the file left as
  // it is; answers false.
  bool keepForLaterStart(int code, const char16_t* what,
                         std::vector<std::u16string>& failedCodeNames) REQUIRES(lock_);
  // A seed that failed for a passing reason: the copy and its journal go (the engine's file
  // stays), so the next start seeds again; answers false.
  bool dropSeedCopy(int code, std::vector<std::u16string>& failedCodeNames) REQUIRES(lock_);
  // Sets the damaged file aside, makes a fresh one and takes in the rows that still read; true
  // when the new file was made complete.
  bool replaceDamagedDatabase(int code, std::vector<std::u16string>& failedCodeNames)
      REQUIRES(lock_);
  // Renames the file and its journal aside; the new name, or empty when the file could not move.
  std::u16string setDamagedFileAside() REQUIRES(lock_);
  void takeInSalvagedRows(const std::u16string& aside) REQUIRES(lock_);
  enum class DatabaseCheck { kHealthy, kDamaged, kUnreadable };
  // Whether the open file reads whole, is damaged, or could not be read for a passing reason
  // (then `code` says which).
  DatabaseCheck checkDatabase(int& code) REQUIRES(lock_);
  bool runStatementList(const StatementList& statements, int& code) REQUIRES(lock_);
  // Ends a transaction begun for a list of statements: COMMIT when `ok`, else ROLLBACK. False
  // when the list failed or the commit did (logged at `level` with `commitFailure`).
  bool finishStatementList(bool ok, int& code, int32_t level, const char16_t* commitFailure)
      REQUIRES(lock_);
  void discardDatabase() REQUIRES(lock_);

  // Record helpers, under the lock.
  bool usable() const { return ready_.load(); }
  const std::string& currentUserUtf8() const REQUIRES(lock_) { return userIdUtf8_; }
  ColumnMap cloudCondition(const std::u16string& cloudId) const REQUIRES(lock_);
  StoreRead readCloudValue(const char* column, const std::u16string& cloudId, std::u16string& value,
                           const char16_t* failureFormat) REQUIRES(lock_);
  bool updateCloudValue(const char* column, const std::u16string& cloudId,
                        const std::u16string& value, const char16_t* failureFormat) REQUIRES(lock_);
  bool updateFolderPath(const std::u16string& userId, const std::u16string& cloudId,
                        const std::u16string& path, const char16_t* failureFormat) REQUIRES(lock_);
  // The cloud and user of the folder at `path`, and that user's e-mail and account type.
  StoreRead readUserOfPath(const std::u16string& path, std::string& cloudId, std::string& userId,
                           ValueList& userValues) REQUIRES(lock_);
  // After a select that found nothing: kNone when it ran and read no row, else kFailed.
  StoreRead missOutcome() const REQUIRES(lock_);
  // Logs why a read found nothing; the outcome as missOutcome() tells it.
  StoreRead logReadFailure(const char16_t* format, const std::u16string& key) REQUIRES(lock_);
  // The public cloud's first real bucket, with its folder in the profile folder.
  bool assignFirstPublicBucket(const std::u16string& userId, const std::u16string& newBucketId);
  // Where the public cloud's folder goes when its bucket changes; false when that cannot be read.
  bool publicFolderTarget(bool bucketHasFolder, std::u16string& target);
  // One cloud of updateCurrentUserCloudsData that already has its record.
  bool followCloudName(const std::u16string& cloudId, const std::u16string& cloudName,
                       const std::u16string& currentPath, const std::u16string& storedName);
  void sendAnalytics(const std::u16string& eventName) const;
  bool logWriteFailure(const char16_t* format) REQUIRES(lock_);

  // While a transaction is open, the folder names of the current user's clouds and the paths of
  // all folder rows are read once and then kept in step with the writes inside it, so recording
  // many clouds does not read every row again for each one. Dropped when the transaction ends or
  // lets the lock go, and when rows are deleted.
  // Hashed: the paths share long prefixes, which a sorted map compares again at every level.
  struct KeyedTexts {
    std::unordered_map<std::u16string, std::u16string> byKey;
    std::unordered_map<std::u16string, int> counts;
    void set(const std::u16string& key, const std::u16string& text);
    bool has(const std::u16string& text) const { return counts.count(text) > 0; }
    // Whether a key other than `key` has `text`.
    bool takenByAnother(const std::u16string& key, const std::u16string& text) const;
  };
  // `folderName`, when given, is the cloud's syncFolderNameForCloudId, already known.
  void noteCloudName(const std::u16string& cloudId, const std::u16string& cloudName,
                     const std::u16string* folderName = nullptr) REQUIRES(lock_);
  // addNewRecordInUserBucketMappingTable, given the folder name when it is known.
  bool writeMappingRow(const std::u16string& cloudId, const std::u16string& cloudName,
                       const std::u16string& bucketId, const std::u16string& syncStatus,
                       const std::u16string* folderName);
  void noteFolderPath(const std::u16string& bucketId, const std::u16string& path, bool added)
      REQUIRES(lock_);
  void dropTransactionCaches() REQUIRES(lock_);
  // The folder of the current user's first mapping row: which row, its bucket, and its path (or,
  // once kept, the location new folders go to).
  struct DefaultFolder {
    std::u16string cloudId;
    std::u16string bucketId;
    std::u16string location;
    bool hasRow = false;
  };
  StoreRead readDefaultFolder(DefaultFolder& folder);

  // The current user's sync folder paths as getSyncFolderPathsForCurrentUser last read them, kept
  // while nothing could have changed them: a sign-in asks for them at the folder set-up, for the
  // destroys and for the check for moves, with only status writes between. The key is what was
  // true at the read: the user, the connection, the rows this connection had changed (less those
  // of the writes that touch no folder or mapping key), its lost transactions and the file's data
  // version, which other connections' commits change. One read inside a transaction goes when it
  // ends, since a rollback would take back rows it saw.
  struct FolderPathsKey {
    std::u16string userId;
    unsigned opens = 0;
    int64_t changes = 0;
    unsigned lost = 0;
    std::string dataVersion;
    bool operator==(const FolderPathsKey&) const = default;
  };
  struct FolderPathsRead {
    FolderPathsKey key;
    bool inTransaction = false;
    std::map<std::u16string, std::u16string> paths;
  };
  // Counts the rows of a write that leaves every folder path as it was.
  void noteWriteKeepingFolders() REQUIRES(lock_);

  // Transactions (see Transaction).
  void beginTransaction() REQUIRES(lock_);
  bool endTransaction(bool keep) REQUIRES(lock_);
  // Ends a nested transaction that took back its own writes: the savepoint is rolled back, with
  // what was kept of the rows, and the outer transaction's failure flag is as it was before.
  void undoOwnWrites(bool failedBefore) REQUIRES(lock_);
  // The commit that follows every write: its own, or the transaction's when one is open. False,
  // with what the write changed rolled back, when the commit fails.
  bool commitWrite() REQUIRES(lock_);
  // "VACUUM" after a deletion; a transaction runs it once, after its commit.
  void compactAfterDelete() REQUIRES(lock_);
  bool inTransactionOnThisThread() const {
    return transactionThread_.load() == std::this_thread::get_id();
  }
  // Lives around a folder moved on disk and the record that follows it: a transaction this thread
  // holds commits what it wrote so far and lets the lock go, since a move cannot be rolled back
  // and may wait for a busy folder; afterwards the transaction starts again.
  class DiskWork {
   public:
    explicit DiskWork(FileSyncDataManager& store);
    ~DiskWork();
    DiskWork(const DiskWork&) = delete;
    DiskWork& operator=(const DiskWork&) = delete;

   private:
    FileSyncDataManager& store_;
    int depth_ = 0;
    bool failed_ = false;
  };

  const HostCallbacks* const callbacks_;
  StoreAnalytics& analytics_;

  mutable NamedLock lock_{u"HUBC.FILES.BL.DB.LOCK.ID"};
  std::unique_ptr<FileSyncSqliteDbWrapper> database_ GUARDED_BY(lock_);
  std::u16string userEmail_ GUARDED_BY(lock_);
  std::u16string userId_ GUARDED_BY(lock_);
  // The id as every statement binds it, converted once per user instead of at each statement.
  std::string userIdUtf8_ GUARDED_BY(lock_);
  std::u16string accountType_ GUARDED_BY(lock_);
  // Set only while the lock is held; read without it at the start of each operation.
  std::atomic<bool> ready_{false};
  const StatementList freshStatements_;
  const StatementList versionOneStatements_;
  const std::vector<StatementList> migrationStatements_;
  std::u16string databasePath_ GUARDED_BY(lock_);
  // The open transaction: how deep this thread nested it, whether an inner one failed, whether a
  // deletion inside asks for a compaction, and the wrapper's count of lost transactions at its
  // start. The thread is kept apart so that DiskWork can ask without the lock.
  int transactionDepth_ GUARDED_BY(lock_) = 0;
  bool transactionFailed_ GUARDED_BY(lock_) = false;
  bool vacuumPending_ GUARDED_BY(lock_) = false;
  unsigned lostAtBegin_ GUARDED_BY(lock_) = 0;
  std::atomic<std::thread::id> transactionThread_{};
  std::unique_ptr<KeyedTexts> transactionFolderNames_ GUARDED_BY(lock_);
  std::unique_ptr<KeyedTexts> transactionFolderPaths_ GUARDED_BY(lock_);
  // Where new sync folders go, kept within a transaction from its first found read until a write
  // that may move it.
  std::optional<DefaultFolder> transactionDefaultFolder_ GUARDED_BY(lock_);
  std::optional<FolderPathsRead> folderPathsRead_ GUARDED_BY(lock_);
  int64_t changesKeepingFolders_ GUARDED_BY(lock_) = 0;
};

}  // namespace filespanel
