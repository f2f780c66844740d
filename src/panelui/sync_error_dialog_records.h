// SyncErrorDialogRecords: per cloud, which of the three sync error dialogs the UI is showing, and
// the dialog last shown, kept across a UI restart so that the UI's start-up shows it again.
// Shared between handler threads: every public function locks mutex_ and calls nothing out.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/text_order.h"

namespace filespanel {

enum class SyncErrorDialogKind { kFolderMissing, kFolderCreationFailed, kFolderRestoreFailed };

// The error type the dialog carries and its answer names; nothing for any other text.
const char16_t* dialogKindName(SyncErrorDialogKind kind);
std::optional<SyncErrorDialogKind> dialogKindNamed(const std::u16string& errorType);

struct SyncErrorDialogRecord {
  std::u16string cloudId;
  std::u16string reason;
  std::u16string name;
  std::u16string location;
  SyncErrorDialogKind kind = SyncErrorDialogKind::kFolderMissing;
};

class SyncErrorDialogRecords {
 public:
  bool isShown(SyncErrorDialogKind kind, const std::u16string& cloudId) const;
  // Marks the dialog shown for its cloud and keeps it as the cloud's last dialog; false, with
  // nothing changed, when that kind is shown for the cloud already.
  bool claim(const SyncErrorDialogRecord& record);
  void clearShown(SyncErrorDialogKind kind, const std::u16string& cloudId);
  // The UI started or quit: no dialog counts as shown; the records stay.
  void clearAllShown();
  // The user answered the cloud's dialog.
  void forgetRecord(const std::u16string& cloudId);
  std::vector<SyncErrorDialogRecord> records() const;
  void clear();

 private:
  using ShownKinds = std::array<bool, 3>;
  mutable Mutex mutex_;
  std::map<std::u16string, ShownKinds, TextOrder> shown_ GUARDED_BY(mutex_);
  std::map<std::u16string, SyncErrorDialogRecord, TextOrder> records_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
