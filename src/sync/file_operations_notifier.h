// FileOperationsNotifier: the tray notification for the local file operations of a completed
// batch (never an empty tally).
#pragma once

#include <string>

#include "plugin/unbound_notice.h"
#include "sync/file_operation_ledger.h"

namespace filespanel {

class FileOperationsNotifier {
 public:
  virtual ~FileOperationsNotifier() = default;
  virtual void notifyFileOperations(const std::u16string& cloudId,
                                    const FileOperationTally& operations) = 0;
};

class UnboundFileOperationsNotifier : public FileOperationsNotifier {
 public:
  explicit UnboundFileOperationsNotifier(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void notifyFileOperations(const std::u16string& cloudId, const FileOperationTally&) override {
    notice_.skipped(u"notifyFileOperations", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
