// SyncErrorDialogSender: sends the three sync error dialogs to the panel UI — its sync folder is
// missing, could not be created, or could not be restored. A dialog is sent once while it is
// shown; its record outlives a UI restart so that the UI's start-up shows it again. The dialogs'
// owners (the error dialogs and the folder moves) show theirs through it.
//
// Shared between handler threads: the records guard themselves, a dialog is claimed under its
// kind's named lock, and nothing is sent while a lock is held.
#pragma once

#include <optional>
#include <string>

#include "localization/panel_localization.h"
#include "panelui/sync_error_dialog_records.h"
#include "plugin/host_sender.h"
#include "sync/panel_locks.h"

namespace filespanel {

class SyncErrorDialogSender {
 public:
  SyncErrorDialogSender(HostSender& host, const PanelLocalization& localization, PanelLocks& locks)
      : host_(host), localization_(localization), locks_(locks) {}

  // Sends the dialog unless its kind is shown for its cloud already.
  void show(const SyncErrorDialogRecord& record);
  // Shows again the dialogs the UI was showing when it quit.
  void reshowAll();
  // The user answered the cloud's dialog of `kind` (none: an answer to no dialog of the three).
  void answered(const std::u16string& cloudId, std::optional<SyncErrorDialogKind> kind);

  SyncErrorDialogRecords& records() { return records_; }
  const SyncErrorDialogRecords& records() const { return records_; }

 private:
  std::u16string dialogDocument(const SyncErrorDialogRecord& record) const;
  NamedLock& lockOf(SyncErrorDialogKind kind);

  HostSender& host_;
  const PanelLocalization& localization_;
  PanelLocks& locks_;
  SyncErrorDialogRecords records_;
};

}  // namespace filespanel
