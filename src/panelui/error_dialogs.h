// ErrorDialogs: the sync error dialogs the panel UI shows for a cloud — its sync folder is
// missing, could not be created, or could not be restored — and what the user's answer to them
// does: restore, retry, or turn sync off. The answers to a failed move are the folder moves' own.
// The dialogs go out through the SyncErrorDialogSender, which keeps their records across a UI
// restart.
#pragma once

#include <string>

#include "cloud/cloud_model.h"
#include "foundation/session_listener.h"
#include "panelui/folder_moves.h"
#include "panelui/sync_error_dialog_sender.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_error_dialogs.h"

namespace filespanel {

class ErrorDialogs : public SyncErrorDialogs, public SessionListener {
 public:
  struct Collaborators {
    HostSender& host;
    SyncErrorDialogSender& dialogs;
    JobLifecycle& lifecycle;
    CloudModel& clouds;
    FolderMoves& moves;
  };
  explicit ErrorDialogs(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);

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

  // The UI started or quit: no dialog counts as shown.
  void forgetShownDialogs() { dialogs_.records().clearAllShown(); }
  // Shows again the dialogs the UI was showing when it quit.
  void reshowSyncErrorDialogs() { dialogs_.reshowAll(); }
  // Sign-out and the sign-in tasks: every dialog and record goes, so a stale one is not shown again
  // at the UI's next start.
  void forgetAllDialogs() { dialogs_.records().clear(); }
  // SessionListener: no dialog of a signed-out user or of the last session is shown again.
  void userSignedOut() override { forgetAllDialogs(); }
  void preparingSignIn(const std::vector<std::u16string>&) override { forgetAllDialogs(); }

  const SyncErrorDialogRecords& records() const { return dialogs_.records(); }

 private:
  HandlerResult onDialogResponse(HandlerResult result, const std::u16string& data);

  HostSender& host_;
  SyncErrorDialogSender& dialogs_;
  JobLifecycle& lifecycle_;
  CloudModel& clouds_;
  FolderMoves& moves_;
};

}  // namespace filespanel
