#include "sync/file_operation_ledger.h"

#include <numeric>

namespace filespanel {
namespace {

// Duplicates are kept: a path changed twice takes two places. The 101st entry pushes out the
// oldest.
void keepNewest(std::deque<std::u16string>& list, const std::u16string& path) {
  list.push_back(path);
  while (list.size() > FileOperationLedger::kRecentFilesKept) list.pop_front();
}

std::vector<std::u16string> newestFirst(const std::deque<std::u16string>& list) {
  return std::vector<std::u16string>(list.rbegin(), list.rend());
}

}  // namespace

void FileOperationTally::add(const FileOperation& operation) {
  const bool known =
      operation.operation >= kFileOperationCreate && operation.operation <= kFileOperationOverwrite;
  // The range check keeps the index inside the four-element array; code 7, for example, is counted
  // in slot 0.
  const int32_t code = known ? operation.operation : int32_t{kFileOperationCreate};
  ++byOperation[static_cast<size_t>(code)];
  ++(operation.isFolder ? folders : files);
  lastPath = operation.path;
}

uint64_t FileOperationTally::total() const {
  // The 64-bit seed sets the type of the sum; a plain 0 would add up in int.
  return std::accumulate(byOperation.begin(), byOperation.end(), uint64_t{0});
}

void FileOperationLedger::recordEvents(const std::u16string& cloudId,
                                       const std::vector<FileEventRecord>& events) {
  NamedLockHolder hold(lock_);
  CloudFiles& cloud = clouds_[cloudId];
  // This runs even when events is empty, so a message without successful events still clears a
  // completed batch.
  if (cloud.syncCompletedFlag) cloud = CloudFiles();
  for (const FileEventRecord& event : events) {
    if (event.local) cloud.pendingFileOperations.add(event.operation);
    // Remote events are listed too, and a deleted path is not taken out of recentFiles.
    keepNewest(event.operation.operation == kFileOperationDelete ? cloud.recentDeletedFiles
                                                                 : cloud.recentFiles,
               event.operation.path);
  }
}

FileOperationTally FileOperationLedger::pending(const std::u16string& cloudId) const {
  NamedLockHolder hold(lock_);
  auto it = clouds_.find(cloudId);
  return it == clouds_.end() ? FileOperationTally() : it->second.pendingFileOperations;
}

bool FileOperationLedger::syncCompleted(const std::u16string& cloudId) const {
  NamedLockHolder hold(lock_);
  auto it = clouds_.find(cloudId);
  return it != clouds_.end() && it->second.syncCompletedFlag;
}

RecentFileSnapshot FileOperationLedger::recentFiles(const std::u16string& cloudId) const {
  NamedLockHolder hold(lock_);
  auto it = clouds_.find(cloudId);
  if (it == clouds_.end()) return {};
  return {newestFirst(it->second.recentFiles), newestFirst(it->second.recentDeletedFiles)};
}

FileOperationTally FileOperationLedger::completeBatch(const std::u16string& cloudId) {
  NamedLockHolder hold(lock_);
  auto it = clouds_.find(cloudId);
  if (it == clouds_.end()) return {};
  FileOperationTally copy = std::move(it->second.pendingFileOperations);
  // Moving leaves the integer counts in place, so without this reset they would be reported again
  // with the next batch.
  it->second.pendingFileOperations = FileOperationTally();
  it->second.syncCompletedFlag = true;
  return copy;
}

// The pending tally and the completed flag stay, so a running batch can still be notified.
void FileOperationLedger::forgetRecentFiles(const std::u16string& cloudId) {
  NamedLockHolder hold(lock_);
  auto it = clouds_.find(cloudId);
  if (it == clouds_.end()) return;
  it->second.recentFiles.clear();
  it->second.recentDeletedFiles.clear();
}

void FileOperationLedger::clear() {
  NamedLockHolder hold(lock_);
  clouds_.clear();
}

void FileOperationLedger::userSignedOut() { clear(); }

void FileOperationLedger::reconnectingToEngine(const std::vector<std::u16string>& cloudIds) {
  for (const std::u16string& cloudId : cloudIds) forgetRecentFiles(cloudId);
}

}  // namespace filespanel
