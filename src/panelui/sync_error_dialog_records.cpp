/*
 * Two maps share one mutex: the dialog kinds marked shown and the last dialog claimed, both keyed
 * by cloud id. A claim writes both, while clearing a mark leaves the record in place, so a record
 * outlasts its mark until it is forgotten or everything is cleared.
 */
#include "panelui/sync_error_dialog_records.h"

namespace filespanel {

const char16_t* dialogKindName(SyncErrorDialogKind kind) {
  switch (kind) {
    case SyncErrorDialogKind::kFolderMissing:
      return u"FolderMissing";
    case SyncErrorDialogKind::kFolderCreationFailed:
      return u"FolderCreationFailed";
    case SyncErrorDialogKind::kFolderRestoreFailed:
      return u"FolderRestoreFailed";
  }
  return u"";
}

// Compares against dialogKindName, so the texts stand in one place; a new kind must join this list
// too or its text finds nothing.
std::optional<SyncErrorDialogKind> dialogKindNamed(const std::u16string& errorType) {
  for (SyncErrorDialogKind kind :
       {SyncErrorDialogKind::kFolderMissing, SyncErrorDialogKind::kFolderCreationFailed,
        SyncErrorDialogKind::kFolderRestoreFailed}) {
    if (errorType == dialogKindName(kind)) return kind;
  }
  return std::nullopt;
}

bool SyncErrorDialogRecords::isShown(SyncErrorDialogKind kind,
                                     const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  // find, unlike operator[], adds no entry for an unknown cloud.
  auto it = shown_.find(cloudId);
  return it != shown_.end() && it->second[static_cast<size_t>(kind)];
}

bool SyncErrorDialogRecords::claim(const SyncErrorDialogRecord& record) {
  MutexLock lock(mutex_);
  // A new cloud starts with three false flags, indexed by the enum's value, so ShownKinds must
  // grow with the enum.
  bool& shown = shown_[record.cloudId][static_cast<size_t>(record.kind)];
  if (shown) return false;
  shown = true;
  records_[record.cloudId] = record;
  return true;
}

void SyncErrorDialogRecords::clearShown(SyncErrorDialogKind kind, const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = shown_.find(cloudId);
  if (it != shown_.end()) it->second[static_cast<size_t>(kind)] = false;
}

void SyncErrorDialogRecords::clearAllShown() {
  MutexLock lock(mutex_);
  shown_.clear();
}

void SyncErrorDialogRecords::forgetRecord(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  records_.erase(cloudId);
}

std::vector<SyncErrorDialogRecord> SyncErrorDialogRecords::records() const {
  MutexLock lock(mutex_);
  std::vector<SyncErrorDialogRecord> all;
  all.reserve(records_.size());
  // Copied under the lock, so the caller can use the list without it.
  for (const auto& [cloudId, record] : records_) all.push_back(record);
  return all;
}

void SyncErrorDialogRecords::clear() {
  MutexLock lock(mutex_);
  shown_.clear();
  records_.clear();
}

}  // namespace filespanel
