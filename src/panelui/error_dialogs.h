// ErrorDialogs: the sync error dialogs the panel UI shows for a cloud — its sync folder is
// missing, could not be created, or could not be restored — the clean-up-failed dialog after a
// move, and what the user's answer to them does: restore, retry, or turn sync off. A dialog is
// sent once while it is shown; its record outlives a UI restart so that the UI's start-up shows
// it again.
//
// Shared between handler threads: the records guard themselves, a dialog is claimed under its
// kind's named lock, and nothing is sent while a lock is held.
#pragma once

#include <memory>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "foundation/session_listener.h"
#include "localization/panel_localization.h"
#include "panelui/folder_move_steps.h"
#include "panelui/sync_error_dialog_records.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "sync/job_lifecycle.h"
#include "sync/panel_locks.h"
#include "sync/sync_error_dialogs.h"

namespace filespanel {

// Why a restore to the profile folder runs: the user's answer to a failed move, or to a folder
// that could not be created.
enum class RestoreCause { kMoveFailure, kFolderCreationFailure };

class ErrorDialogs : public SyncErrorDialogs, public SessionListener {
 public:
  struct Collaborators {
    HostSender& host;
    const PanelLocalization& localization;
    PanelLocks& locks;
    JobLifecycle& lifecycle;
    CloudModel& clouds;
  };
  explicit ErrorDialogs(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);
  void bindMoves(std::shared_ptr<FolderMoveSteps> moves) { moves_.bind(std::move(moves)); }

  // SyncErrorDialogs.
  void showFolderMissingDialog(const std::u16string& cloudId, const std::u16string& reason,
                               const std::u16string& name, const std::u16string& location) override;
  void showFolderCreationFailedDialog(const std::u16string& cloudId, const std::u16string& reason,
                                      const std::u16string& name,
                                      const std::u16string& location) override;
  void showFolderRestoreFailedDialog(const std::u16string& cloudId, const std::u16string& reason,
                                     const std::u16string& name,
                                     const std::u16string& location) override;
  bool restoreOnMoveError(const std::u16string& cloudId, const std::u16string& cloudName) override;
  void showMoveFailure(const std::u16string& cloudId) override;

  // `location` is the old folder that stayed behind after its copy.
  void showCleanUpFailedDialogAfterMove(const std::u16string& location);
  // Moves every cloud's folder to the user's profile folder; true when it moved.
  bool handleRestoreOnMoveError(const std::u16string& cloudId, RestoreCause cause);
  // The UI started or quit: no dialog counts as shown.
  void forgetShownDialogs() { records_.clearAllShown(); }
  // Shows again the dialogs the UI was showing when it quit.
  void reshowSyncErrorDialogs();
  // Sign-out and the sign-in tasks: every dialog and record goes, so a stale one is not shown again
  // at the UI's next start.
  void forgetAllDialogs() { records_.clear(); }
  // SessionListener: no dialog of a signed-out user or of the last session is shown again.
  void userSignedOut() override { forgetAllDialogs(); }
  void preparingSignIn(const std::vector<std::u16string>&) override { forgetAllDialogs(); }

  const SyncErrorDialogRecords& records() const { return records_; }

 private:
  HandlerResult onDialogResponse(HandlerResult result, const std::u16string& data);
  void recoverFromMoveFailure(const std::u16string& cloudId, const std::u16string& type,
                              const std::u16string& errorType, const std::u16string& location,
                              const std::u16string& name);
  void showDialog(const SyncErrorDialogRecord& record);
  std::u16string dialogDocument(const SyncErrorDialogRecord& record) const;
  NamedLock& lockOf(SyncErrorDialogKind kind);

  HostSender& host_;
  const PanelLocalization& localization_;
  PanelLocks& locks_;
  JobLifecycle& lifecycle_;
  CloudModel& clouds_;
  PortSlot<FolderMoveSteps> moves_;
  SyncErrorDialogRecords records_;
};

// The user's profile folder without a trailing separator, where a failed move restores to.
std::u16string profileFolder();

}  // namespace filespanel
