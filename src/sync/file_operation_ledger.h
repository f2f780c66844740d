// FileOperationLedger: per cloud, the local file operations of the current batch of file events
// that still wait for the batch's tray notification, and whether the last batch completed.
// Shared between handler threads: every function takes the "RecentlyChangedFiles" named lock
// given at construction, and none calls out while holding it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/named_lock.h"
#include "foundation/text_order.h"

namespace filespanel {

struct FileOperation {
  int32_t operation = 0;
  std::u16string path;
  bool isFolder = false;

  bool operator==(const FileOperation&) const = default;
};

class FileOperationLedger {
 public:
  explicit FileOperationLedger(NamedLock& lock) : lock_(lock) {}

  void append(const std::u16string& cloudId, FileOperation operation);
  std::vector<FileOperation> pending(const std::u16string& cloudId) const;
  bool syncCompleted(const std::u16string& cloudId) const;
  void setSyncCompleted(const std::u16string& cloudId, bool completed);

  // The end of a batch: copies the pending operations (empty when there are none), sets the
  // sync-completed flag and empties the list, all under the lock.
  std::vector<FileOperation> completeBatch(const std::u16string& cloudId);

  void clear();

 private:
  NamedLock& lock_;
  std::map<std::u16string, std::vector<FileOperation>, TextOrder> pending_ GUARDED_BY(lock_);
  std::map<std::u16string, bool, TextOrder> syncCompleted_ GUARDED_BY(lock_);
};

}  // namespace filespanel
