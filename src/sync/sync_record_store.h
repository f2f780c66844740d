// SyncRecordStore: the per-cloud records the job lifecycle keeps in the local store — the cloud's
// sync status ("on", "off", "paused") and its sync folder path. Each read says whether it found
// the value, found nothing stored, or could not read.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/unbound_notice.h"
#include "store/store_read.h"

namespace filespanel {

// Cloud id and sync status, in the order they are stored.
using SyncStatusList = std::vector<std::pair<std::u16string, std::u16string>>;

class SyncRecordStore {
 public:
  virtual ~SyncRecordStore() = default;
  virtual StoreRead readSyncStatus(const std::u16string& cloudId, std::u16string& status) = 0;
  virtual void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) = 0;
  // The statuses of many clouds at once: a store commits them together, since a user may have a
  // thousand clouds and each write on its own would commit and sync the file once.
  virtual void storeSyncStatuses(const SyncStatusList& statuses) {
    for (const auto& [cloudId, status] : statuses) storeSyncStatus(cloudId, status);
  }
  virtual StoreRead readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) = 0;
  // The sync folder path of every cloud that has one, as readSyncFolderPath finds them, in one
  // read. False when they were not read (so each is read on its own).
  virtual bool readSyncFolderPaths(std::map<std::u16string, std::u16string>& paths) {
    (void)paths;
    return false;
  }
};

// Until a store is bound nothing is stored and nothing can be read.
class UnboundSyncRecordStore : public SyncRecordStore {
 public:
  explicit UnboundSyncRecordStore(const HostCallbacks* callbacks) : notice_(callbacks) {}
  StoreRead readSyncStatus(const std::u16string&, std::u16string&) override {
    return StoreRead::kFailed;
  }
  void storeSyncStatus(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"storeSyncStatus", cloudId);
  }
  StoreRead readSyncFolderPath(const std::u16string&, std::u16string&) override {
    return StoreRead::kFailed;
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
