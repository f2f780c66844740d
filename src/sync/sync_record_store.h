// SyncRecordStore: the per-cloud records the job lifecycle keeps in the local store — the cloud's
// sync status ("on", "off", "paused") and its sync folder path. Each read answers false when
// nothing is stored.
#pragma once

#include <memory>
#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class SyncRecordStore {
 public:
  virtual ~SyncRecordStore() = default;
  virtual bool readSyncStatus(const std::u16string& cloudId, std::u16string& status) = 0;
  virtual void storeSyncStatus(const std::u16string& cloudId, const std::u16string& status) = 0;
  virtual bool readSyncFolderPath(const std::u16string& cloudId, std::u16string& path) = 0;
};

// Until a store is bound nothing is stored and nothing is found.
class UnboundSyncRecordStore : public SyncRecordStore {
 public:
  explicit UnboundSyncRecordStore(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool readSyncStatus(const std::u16string&, std::u16string&) override { return false; }
  void storeSyncStatus(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"storeSyncStatus", cloudId);
  }
  bool readSyncFolderPath(const std::u16string&, std::u16string&) override { return false; }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
