// FileOperationsNotifier: the tray notification for the local file operations of a completed
// batch (never an empty list).
#pragma once

#include <string>
#include <vector>

#include "plugin/unbound_notice.h"
#include "sync/file_operation_ledger.h"

namespace filespanel {

class FileOperationsNotifier {
 public:
  virtual ~FileOperationsNotifier() = default;
  virtual void notifyFileOperations(const std::u16string& cloudId,
                                    const std::vector<FileOperation>& operations) = 0;
};

class UnboundFileOperationsNotifier : public FileOperationsNotifier {
 public:
  explicit UnboundFileOperationsNotifier(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void notifyFileOperations(const std::u16string& cloudId,
                            const std::vector<FileOperation>&) override {
    notice_.skipped(u"notifyFileOperations", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
