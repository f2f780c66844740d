// CloudFolderRecords: what the folder manager needs of the cloud model — which cloud is active, and
// the model's own note of each cloud's sync folder path, kept in step with the store.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class CloudFolderRecords {
 public:
  virtual ~CloudFolderRecords() = default;
  // Empty when no cloud is active.
  virtual std::u16string activeCloudId() = 0;
  virtual void recordSyncFolderPath(const std::u16string& cloudId, const std::u16string& path) = 0;
};

// Until the cloud model is bound no cloud is active and nothing is noted.
class UnboundCloudFolderRecords : public CloudFolderRecords {
 public:
  explicit UnboundCloudFolderRecords(const HostCallbacks* callbacks) : notice_(callbacks) {}
  std::u16string activeCloudId() override {
    notice_.skipped(u"activeCloudId", u"");
    return {};
  }
  void recordSyncFolderPath(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"recordSyncFolderPath", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
