// FolderMoves: moving the sync folders to a location the user picked in the container's
// file-open dialog. The pick is checked (a place for the folders, never inside one, and not on a
// network drive) and confirmed by the user; the move then stops every job, has the folder manager
// relocate every cloud's folder, and brings the jobs back, behind a modal alert. A move that
// fails shows the folder-creation-failed dialog with the reason "MoveFailure", and the user's
// answer to it is carried out here: restore moves every folder to the profile folder (a restore
// that fails shows the folder-restore-failed dialog), retry moves them again to the chosen place.
// The folder manager's own reports (folders that stayed at sign-in, an old folder left behind
// after its copy) are shown here too.
//
// The picked location comes back from the container inside the alert's context, so it is checked
// again when the move starts. One move runs at a time; another asked for meanwhile is refused.
// Nothing moves until the engine has confirmed that every stopped job stopped; without that
// confirmation the jobs start again and the folders stay. From the proposal until the jobs are
// back the move holds the session's MoveHolds (no self-update, sign-out or quitting).
// Shared between handler threads: the one flag is atomic, the holds are guarded by mutex_, and no
// lock is held while it sends or waits.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/mutex.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "panelui/network_drives.h"
#include "panelui/sync_error_dialog_sender.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "session/panel_session.h"
#include "store/file_sync_data_manager.h"
#include "store/folder_manager.h"
#include "store/folder_move_reports.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_links.h"

namespace filespanel {

// Why a restore to the profile folder runs: the user's answer to a failed move, or to a folder
// that could not be created.
enum class RestoreCause { kMoveFailure, kFolderCreationFailure };

class FolderMoves : public FolderMoveReports {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    const PanelLocalization& localization;
    CloudModel& clouds;
    PanelPreferences& preferences;
    PanelSession& session;
    JobLifecycle& lifecycle;
    SyncLinks& syncPorts;
    SyncErrorDialogSender& dialogs;
    // Opened when the controller connects; before that nothing is read and nothing moves.
    FileSyncDataManager& store;
    FolderManager& folderManager;
  };
  explicit FolderMoves(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);
  void bindNetworkDrives(std::shared_ptr<NetworkDrives> drives) {
    networkDrives_.bind(std::move(drives));
  }

  // Moves every cloud's folder into `location`, `cloudId`'s first (empty: the active cloud's),
  // behind the moving alert; a failure shows the move failure. False when the location is refused,
  // another move is running, or a folder could not be moved.
  bool moveSyncFolders(const std::u16string& cloudId, const std::u16string& location);
  // The same move without the alert and without the failure dialog.
  bool relocateAllSyncFolders(const std::u16string& cloudId, const std::u16string& location);
  // The modal alert shown while folders move; the container holds back its self-update meanwhile.
  void showMovingAlert();
  void hideMovingAlert();
  // The folder-creation-failed dialog for `cloudId` (empty when no one cloud asked), naming the
  // folder that could not be moved; the folder manager's failed moves are then forgotten.
  void showMoveFailure(const std::u16string& cloudId);
  // The same with the failed clouds the folder manager reported.
  void showMoveFailure(const std::u16string& cloudId,
                       const std::set<std::u16string>& failedCloudIds);
  // Tells the preference page where the folders now are.
  void announceFolderLocation(const std::u16string& location);
  // The user's answer `type` ("restore", "retry") to a dialog of `errorType` that a failed move
  // led to; `location` and `name` are the dialog's.
  void answerMoveFailure(const std::u16string& cloudId, const std::u16string& type,
                         const std::u16string& errorType, const std::u16string& location,
                         const std::u16string& name);
  // Moves every cloud's folder to the user's profile folder; true when it moved. After a failed
  // move the moving alert is shown meanwhile.
  bool restoreToProfileFolder(const std::u16string& cloudId, RestoreCause cause);

  // FolderMoveReports: the folder manager's, with no one cloud asking.
  void showMoveFailure(const std::set<std::u16string>& failedCloudIds) override {
    showMoveFailure(u"", failedCloudIds);
  }
  // `location` is the old folder that stayed behind after its copy.
  void showCleanUpFailedAfterMove(const std::u16string& location) override;

 private:
  enum class Verdict { kFine, kUnknownCloud, kNotAbsolute, kSameAsCurrent, kInsideSyncFolder };
  // Whether `location` may hold the sync folders; `normalized` receives it with its links, dot
  // components and trailing separators resolved.
  Verdict checkLocation(const std::u16string& cloudId, const std::u16string& location,
                        std::u16string& normalized);
  // Tells the user why a picked folder was refused; the alert's answer opens the picker again.
  void showPickRefused(const std::u16string& cloudId, Verdict verdict);
  // The same, with each refusal logged.
  Verdict screenLocation(const std::u16string& cloudId, const std::u16string& location,
                         std::u16string& normalized);
  // Where the cloud's sync folder lies now, as the move confirmation names it: the folder that
  // holds it, else the profile folder where a new one is made.
  std::u16string currentLocation(const std::u16string& cloudId) const;
  enum class MoveShown { kWithAlertAndFailure, kQuietly };
  // One move at a time, of a location that passes the checks.
  bool runMove(const std::u16string& cloudId, const std::u16string& location, MoveShown shown);
  // Stops the jobs, moves every cloud's folder, `cloudId`'s first, and brings the jobs back.
  bool relocate(const std::u16string& cloudId, const std::u16string& location);
  std::u16string cloudOrActive(const std::u16string& cloudId);

  HandlerResult onFileOpenDialogResponse(HandlerResult result, const std::u16string& data);
  HandlerResult onMoveSyncFolderClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onNetworkDriveErrorDialogClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onProposalCancelled(HandlerResult result);
  std::u16string text(TextKey key) const { return p_.localization.text(key); }
  enum class HoldSlot { kProposal, kMovingAlert };
  // Keeps `hold` in `slot`; the hold it replaces is released after the lock.
  void keepHold(HoldSlot slot, std::unique_ptr<MoveHolds::Hold> hold);

  Collaborators p_;
  PortSlot<NetworkDrives> networkDrives_;
  std::atomic<bool> moving_{false};
  Mutex holdsMutex_;
  // Held while a proposal waits for the user's answer, and while the moving alert is shown.
  std::unique_ptr<MoveHolds::Hold> proposalHold_ GUARDED_BY(holdsMutex_);
  std::unique_ptr<MoveHolds::Hold> alertHold_ GUARDED_BY(holdsMutex_);
};

}  // namespace filespanel
