#include "sync/file_operation_ledger.h"

namespace filespanel {

void FileOperationLedger::append(const std::u16string& cloudId, FileOperation operation) {
  NamedLockHolder hold(lock_);
  pending_[cloudId].push_back(std::move(operation));
}

std::vector<FileOperation> FileOperationLedger::pending(const std::u16string& cloudId) const {
  NamedLockHolder hold(lock_);
  auto it = pending_.find(cloudId);
  return it == pending_.end() ? std::vector<FileOperation>() : it->second;
}

bool FileOperationLedger::syncCompleted(const std::u16string& cloudId) const {
  NamedLockHolder hold(lock_);
  auto it = syncCompleted_.find(cloudId);
  return it != syncCompleted_.end() && it->second;
}

void FileOperationLedger::setSyncCompleted(const std::u16string& cloudId, bool completed) {
  NamedLockHolder hold(lock_);
  syncCompleted_[cloudId] = completed;
}

std::vector<FileOperation> FileOperationLedger::completeBatch(const std::u16string& cloudId) {
  NamedLockHolder hold(lock_);
  std::vector<FileOperation> copy;
  auto it = pending_.find(cloudId);
  if (it != pending_.end() && !it->second.empty()) copy = it->second;
  syncCompleted_[cloudId] = true;
  pending_[cloudId].clear();
  return copy;
}

void FileOperationLedger::clear() {
  NamedLockHolder hold(lock_);
  pending_.clear();
  syncCompleted_.clear();
}

}  // namespace filespanel
