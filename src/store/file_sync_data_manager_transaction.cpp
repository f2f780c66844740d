// Transactions that span several record operations, and the commit that follows every write.
#include "foundation/text_utils.h"
#include "store/file_sync_data_manager.h"

namespace filespanel {

// The lock is taken and given back by hand here: a transaction holds it from its construction to
// its destruction, which the analysis cannot follow through the store reference.
FileSyncDataManager::Transaction::Transaction(FileSyncDataManager& store,
                                              Undo undo) NO_THREAD_SAFETY_ANALYSIS : store_(store) {
  store_.lock_.lock();
  store_.beginTransaction();
  if (undo == Undo::kOwnWrites && store_.transactionDepth_ > 1 && store_.database_ &&
      store_.database_->inTransaction()) {
    failedBefore_ = store_.transactionFailed_;
    savepoint_ = store_.database_->execute("SAVEPOINT own_writes") == SQLITE_OK;
  }
}

FileSyncDataManager::Transaction::~Transaction() NO_THREAD_SAFETY_ANALYSIS {
  if (!done_) {
    if (savepoint_) {
      store_.undoOwnWrites(failedBefore_);
    } else {
      store_.endTransaction(false);
    }
  }
  store_.lock_.unlock();
}

bool FileSyncDataManager::Transaction::commit() NO_THREAD_SAFETY_ANALYSIS {
  if (done_) return false;
  done_ = true;
  if (!savepoint_) return store_.endTransaction(true);
  // An inner transaction that failed inside this one fails it too, and only its writes go.
  if (store_.transactionFailed_ != failedBefore_ || !store_.database_ ||
      store_.database_->execute("RELEASE own_writes") != SQLITE_OK) {
    store_.undoOwnWrites(failedBefore_);
    return false;
  }
  return store_.endTransaction(true);
}

void FileSyncDataManager::undoOwnWrites(bool failedBefore) {
  dropTransactionCaches();  // they may hold rows that are taken back
  const bool undone = database_ && database_->inTransaction() &&
                      database_->execute("ROLLBACK TO own_writes") == SQLITE_OK &&
                      database_->execute("RELEASE own_writes") == SQLITE_OK;
  // When the savepoint could not be rolled back, its writes may be in the outer transaction,
  // which then goes as a whole; a transaction SQLite ended itself is seen as lost at its end.
  transactionFailed_ = undone ? failedBefore : true;
  endTransaction(undone);
}

void FileSyncDataManager::beginTransaction() {
  if (transactionDepth_++ > 0) return;
  transactionThread_.store(std::this_thread::get_id());
  transactionFailed_ = false;
  vacuumPending_ = false;
  if (!database_ || !database_->isOpen()) return;
  lostAtBegin_ = database_->transactionsLost();
  // A transaction a failed write left open is joined: today's next operation would commit it.
  if (!database_->inTransaction()) database_->execute("BEGIN");
}

bool FileSyncDataManager::endTransaction(bool keep) {
  if (!keep) transactionFailed_ = true;
  if (--transactionDepth_ > 0) return keep;
  transactionThread_.store(std::thread::id());
  dropTransactionCaches();
  if (!database_ || !database_->isOpen()) return false;
  const bool lost = database_->transactionsLost() != lostAtBegin_;
  if (transactionFailed_ || lost) {
    if (lost) {
      log(kLogWarning,
          u"A statement failed and ended the transaction in local db. Error code - %d, and Error "
          u"msg - %s",
          database_->lastResultCode(), UTF8ToNative(database_->lastErrorText()));
    }
    if (database_->inTransaction()) database_->execute("ROLLBACK");
    return false;
  }
  const int code = database_->commit();
  if (code != SQLITE_OK && code != kSqliteNoValue) {
    log(kLogWarning,
        u"Not able to commit the changes in local db. Error code - %d, and Error msg - %s", code,
        UTF8ToNative(database_->lastErrorText()));
    if (database_->inTransaction()) database_->execute("ROLLBACK");
    return false;
  }
  if (vacuumPending_) database_->execute("VACUUM");
  vacuumPending_ = false;
  return true;
}

bool FileSyncDataManager::commitWrite() {
  transactionDefaultFolder_.reset();  // any write may change which folder is the first
  if (transactionDepth_ > 0) return true;
  const int code = database_->commit();
  if (code == SQLITE_OK || code == kSqliteNoValue) return true;
  // A commit that failed may leave its transaction open; what it held is given up, so the rows
  // stay as they were and the operation says so.
  log(kLogWarning,
      u"Not able to commit the changes in local db. Error code - %d, and Error msg - %s", code,
      UTF8ToNative(database_->lastErrorText()));
  if (database_->inTransaction()) database_->execute("ROLLBACK");
  return false;
}

void FileSyncDataManager::compactAfterDelete() {
  if (transactionDepth_ > 0) {
    vacuumPending_ = true;
    return;
  }
  database_->execute("VACUUM");
}

FileSyncDataManager::DiskWork::DiskWork(FileSyncDataManager& store) NO_THREAD_SAFETY_ANALYSIS
    : store_(store) {
  if (!store_.inTransactionOnThisThread()) return;
  // This thread holds the lock once for each transaction it nested, and nothing else at the
  // places that move folders.
  depth_ = store_.transactionDepth_;
  failed_ = store_.transactionFailed_;
  store_.transactionDepth_ = 1;
  if (!store_.endTransaction(!failed_)) failed_ = true;
  for (int i = 0; i < depth_; ++i) store_.lock_.unlock();
}

FileSyncDataManager::DiskWork::~DiskWork() NO_THREAD_SAFETY_ANALYSIS {
  if (depth_ == 0) return;
  for (int i = 0; i < depth_; ++i) store_.lock_.lock();
  store_.beginTransaction();
  store_.transactionDepth_ = depth_;
  store_.transactionFailed_ = failed_;
}

}  // namespace filespanel
