/*
 * Moves the sync folders of all the user's clouds to one new location, from the user's pick to the
 * restarted jobs. A picked path is screened and proposed in an alert; the confirmation comes back
 * as a second message, is screened again and leads to runMove. Retry and restore answers to a
 * failed move reach runMove as well, which lets one move run at a time and leaves the work to
 * relocate: stop the jobs, move, recreate the jobs. Holds on the session span the proposal, the
 * moving alert and the move itself, and overlap where one stage passes to the next.
 */
#include "panelui/folder_moves.h"

#include <map>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "host/alert_records.h"
#include "sync/sync_folder_path.h"
#include "view/ui_channel.h"

namespace filespanel {
// Fixed wire texts: the message names, element names, answers and log lines of this file are
// what the container, the panel UI and log readers match on, byte for byte, misspellings included.
namespace {

constexpr const char16_t* kTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kDriftwellTag = u"FilesAppUIDriftwellMessageProcessor";
constexpr const char16_t* kDialogsTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kMoveFailure = u"MoveFailure";
constexpr char16_t kStatusSamePath[] = u"Fail: new path is same as old path";
// Showing and hiding the moving alert both use this name; registerMessages has no handler for it.
constexpr const char16_t* kMovingAlertAction = u"dummyName";
// How many one-second rounds a move waits for the engine to answer the destroys of its jobs.
constexpr int kMoveWaitRounds = 5;

std::u16string userProfileFolder() {
  std::u16string folder;
  GetKnownFolderPath(KnownFolder::kUserProfile, folder);
  return folder;
}

// The user's profile folder without a trailing separator, where a failed move restores to.
std::u16string profileFolder() {
  // Stops at one character, so "/home/ann/" becomes "/home/ann" but a bare "/" stays as it is and
  // does not turn into an empty path.
  std::u16string folder = userProfileFolder();
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  return folder;
}

// Clears the flag it raised when it goes; a flag already raised means another move is running.
class MoveTurn {
 public:
  // exchange sets the flag and returns its old value in one atomic step, so of two threads
  // arriving together just one sees false and owns the turn. The other must leave the flag alone
  // when it goes, which is what mine_ records.
  explicit MoveTurn(std::atomic<bool>& moving) : moving_(moving), mine_(!moving.exchange(true)) {}
  ~MoveTurn() {
    if (mine_) moving_.store(false);
  }
  // A copy would clear the flag a second time, possibly while a later move is holding it.
  MoveTurn(const MoveTurn&) = delete;
  MoveTurn& operator=(const MoveTurn&) = delete;
  bool mine() const { return mine_; }

 private:
  std::atomic<bool>& moving_;
  const bool mine_;
};

}  // namespace

FolderMoves::FolderMoves(const Collaborators& collaborators)
    : p_(collaborators), networkDrives_(std::make_shared<PlatformNetworkDrives>()) {}

void FolderMoves::registerMessages(HandlerTable& table) {
  table.onData(u"ShowFileOpenDialog_Response",
               [this](HandlerResult result, const std::u16string& data) {
                 return onFileOpenDialogResponse(std::move(result), data);
               });
  table.onData(u"MoveSyncFolderClicked", [this](HandlerResult result, const std::u16string& data) {
    return onMoveSyncFolderClicked(std::move(result), data);
  });
  table.onData(u"NetworkDriveErrorDialogClicked",
               [this](HandlerResult result, const std::u16string& data) {
                 return onNetworkDriveErrorDialogClicked(std::move(result), data);
               });
  // Both cancel messages need only the proposal's hold released, so they share one handler.
  for (const char16_t* name :
       {u"MoveSyncFolderClickedCancel", u"NetworkDriveErrorDialogClickedCancel"}) {
    table.onData(name, [this](HandlerResult result, const std::u16string&) {
      return onProposalCancelled(std::move(result));
    });
  }
}

std::u16string FolderMoves::cloudOrActive(const std::u16string& cloudId) {
  return cloudId.empty() ? p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored) : cloudId;
}

// Judges a target without logging or changing anything. The cloud is checked first, so for an
// unknown one `normalized` is left untouched; for the verdicts after the path check it holds the
// resolved path. The first known folder that conflicts decides the verdict.
FolderMoves::Verdict FolderMoves::checkLocation(const std::u16string& cloudId,
                                                const std::u16string& location,
                                                std::u16string& normalized) {
  if (!p_.clouds.listsCloud(cloudId)) return Verdict::kUnknownCloud;
  const std::vector<std::u16string> cloudIds = p_.clouds.getCloudIds();
  if (!ResolvePath(location, normalized)) return Verdict::kNotAbsolute;

  // Every sync folder the panel knows of: the preference records and the store's.
  std::multimap<std::u16string, std::u16string> folders;
  for (const std::u16string& id : cloudIds) {
    // A cloud without a preference record is passed over here; its folder can still come from the
    // store below.
    if (!p_.preferences.hasCloudPreference(id)) continue;
    const std::u16string folder = p_.preferences.cloudPreference(id).folderLocation;
    if (!folder.empty()) folders.emplace(id, folder);
  }
  std::map<std::u16string, std::u16string> stored;
  // A failed read leaves the preference records alone to check here; the move itself refuses to
  // go ahead without the store's folders.
  if (p_.store.getSyncFoldersForCurrentUser(stored) == StoreRead::kFailed) stored.clear();
  // The multimap keeps both entries when a cloud is in the preferences and in the store, so two
  // differing folders are both checked. Equal ones are merely checked twice.
  folders.insert(stored.begin(), stored.end());

  for (const auto& [id, folder] : folders) {
    std::u16string resolved;
    // A recorded folder that cannot be resolved cannot be compared, so it does not block the pick.
    if (!ResolvePath(folder, resolved)) continue;
    if (id == cloudId) {
      // The folder itself, or the location that already holds it.
      std::u16string parent = resolved;
      // With the folder at /home/ann/Files, both /home/ann/Files and /home/ann count as the
      // current place. RemoveFileSpec shortens `parent` in place, so it has to run before the
      // comparison to its right.
      if (resolved == normalized || (RemoveFileSpec(parent) && parent == normalized)) {
        return Verdict::kSameAsCurrent;
      }
    }
    // Applies to the cloud's own folder too: /home/ann/Files/sub is refused. It comes after the
    // same-place test because the folder itself would also match here and get the wrong verdict.
    // Another cloud's folder picked directly ends up here.
    if (IsSameOrInsidePath(normalized, resolved)) return Verdict::kInsideSyncFolder;
  }
  return Verdict::kFine;
}

// Adds a log line for each refusal and passes the verdict on unchanged. It shows nothing to the
// user, since its callers react differently: a pick gets an explanation, a confirmed move just
// fails, and a quiet restore goes ahead on kSameAsCurrent.
FolderMoves::Verdict FolderMoves::screenLocation(const std::u16string& cloudId,
                                                 const std::u16string& location,
                                                 std::u16string& normalized) {
  const Verdict verdict = checkLocation(cloudId, location, normalized);
  switch (verdict) {
    case Verdict::kFine:
      break;
    case Verdict::kUnknownCloud:
      p_.host.log(kLogWarning, kTag,
                  u"Not moving the sync folders for cloudID : %s as the user has no such cloud",
                  cloudId);
      break;
    case Verdict::kNotAbsolute:
      p_.host.log(kLogWarning, kTag,
                  u"The filepath you selected is not an absolute path and therefore can't be "
                  u"used : %s",
                  location);
      break;
    case Verdict::kSameAsCurrent:
      p_.host.log(kLogInfo, kTag, u"The filepath you selected already holds the sync folder : %s",
                  location);
      break;
    case Verdict::kInsideSyncFolder:
      p_.host.log(kLogWarning, kTag,
                  u"The filepath you selected lies inside a sync folder and therefore can't be "
                  u"used : %s",
                  location);
      break;
  }
  return verdict;
}

// Moves nothing itself. It ends in a refusal, a network drive warning or a request for
// confirmation, and the user's answer to the alert arrives as a message of its own.
HandlerResult FolderMoves::onFileOpenDialogResponse(HandlerResult result,
                                                    const std::u16string& data) {
  // Comes before any early return, so an unreadable or empty answer also marks the picker as
  // closed.
  p_.session.folderPickerClosed();
  XMLParser parser;
  if (!parser.initWithXMLString(data)) {
    p_.host.log(kLogWarning, kTag, u"Unable to parse xml inside ShowFileOpenDialog_Response");
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string cloudId = cloudOrActive(parser.valueForXQuery(u"//data/cloudID"));
  const std::u16string location = parser.valueForXQuery(u"//data/path");
  if (location.empty()) {
    p_.host.log(kLogWarning, kTag, u"FilePath recieve as empty in ShowFileOpenDialog_Response");
    return answer(std::move(result), kStatusFailure);
  }
  std::u16string normalized;
  const Verdict verdict = screenLocation(cloudId, location, normalized);
  if (verdict != Verdict::kFine) {
    showPickRefused(cloudId, verdict);
    // Only a pick of the current place gets its own status text; the other refusals share the
    // general failure.
    return answer(std::move(result),
                  verdict == Verdict::kSameAsCurrent ? kStatusSamePath : kStatusFailure);
  }

  AlertWithList alert;
  alert.type = kAlertListModal;
  alert.iconType = kAlertListIconFilesError;
  alert.cancelText = text(TextKey::DirectoryChangeConfirmationCancel);
  PayloadBuilder context(u"filePath");
  context.add(u"cloudID", cloudId);
  // The warning's context names just the cloud, because its answer opens the picker again. The
  // confirmation below also carries the resolved path, which onMoveSyncFolderClicked reads back.
  if (networkDrives_->isOnNetworkDrive(normalized)) {
    p_.host.log(kLogInfo, kTag,
                u"The filepath you selected is on a network drive and therefore can't be moved");
    alert.title = text(TextKey::NetworkDriveErrorTitle);
    alert.heading = text(TextKey::NetworkDriveErrorText);
    alert.okText = text(TextKey::NetworkDriveErrorConfirmationText);
    alert.onActionMessage = u"NetworkDriveErrorDialogClicked";
  } else {
    p_.host.log(kLogInfo, kTag, u"The filepath you selected is fine and not on a network drive");
    alert.title = text(TextKey::DirectoryChangeConfirmationTitle);
    alert.heading = text(TextKey::DirectoryChangeConfirmationText);
    ReplaceAll(alert.heading, u"@#<location>@#", currentLocation(cloudId));
    alert.okText = text(TextKey::DirectoryChangeConfirmationOK);
    alert.onActionMessage = u"MoveSyncFolderClicked";
    context.add(u"path", normalized);
  }
  alert.context = context.finish();
  // No self-update, sign-out or quitting while the user decides.
  keepHold(HoldSlot::kProposal, p_.session.moveHolds().hold());
  // Goes out after the hold is stored. The other way round, an answer handled on another thread
  // could empty the slot first, and the hold stored afterwards would stay with no answer left to
  // release it.
  p_.links.container().showAlertWithList(std::move(alert));
  return answer(std::move(result), kStatusSuccess);
}

// Gives the folder that contains the sync folder, for the confirmation text; with no location on
// record it falls back to the user's profile folder.
std::u16string FolderMoves::currentLocation(const std::u16string& cloudId) const {
  const std::u16string location =
      splitSyncFolderPath(p_.preferences.cloudPreference(cloudId).folderLocation).location;
  return location.empty() ? userProfileFolder() : location;
}

void FolderMoves::showPickRefused(const std::u16string& cloudId, Verdict verdict) {
  // Stands for kNotAbsolute; the lines below replace it for the other verdicts that are explained.
  TextKey reason = TextKey::FolderPickNotAbsolute;
  if (verdict == Verdict::kInsideSyncFolder) reason = TextKey::FolderPickInsideSyncFolder;
  if (verdict == Verdict::kSameAsCurrent) reason = TextKey::FolderPickSameAsCurrent;
  // A cloud the user does not have is no pick of the user's: nothing to explain.
  if (verdict == Verdict::kUnknownCloud) return;
  // The user is told why and picks again: the answer opens the file-open dialog as the
  // network-drive warning's does.
  AlertWithList alert;
  alert.type = kAlertListModal;
  alert.iconType = kAlertListIconFilesError;
  alert.title = text(TextKey::FolderPickRefusedTitle);
  alert.heading = text(reason);
  alert.okText = text(TextKey::NetworkDriveErrorConfirmationText);
  alert.cancelText = text(TextKey::DirectoryChangeConfirmationCancel);
  alert.onActionMessage = u"NetworkDriveErrorDialogClicked";
  PayloadBuilder context(u"filePath");
  context.add(u"cloudID", cloudId);
  alert.context = context.finish();
  p_.links.container().showAlertWithList(std::move(alert));
}

HandlerResult FolderMoves::onNetworkDriveErrorDialogClicked(HandlerResult result,
                                                            const std::u16string& data) {
  // Dropped before parsing, so an unreadable answer cannot leave the session held. After a refused
  // pick this call stored no hold, and clearing an empty slot does nothing.
  keepHold(HoldSlot::kProposal, nullptr);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  PayloadBuilder request(u"data");
  request.add(u"cloudID", parser.valueForXQuery(u"//filePath/cloudID"));
  p_.links.nativeContainer().showFileOpenDialogWithData(request.finish());
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FolderMoves::onMoveSyncFolderClicked(HandlerResult result,
                                                   const std::u16string& data) {
  XMLParser parser;
  std::u16string location;
  std::u16string cloudId;
  // If the message cannot be parsed, `location` stays empty and the check below refuses it before
  // the cloud is looked at.
  if (parser.initWithXMLString(data)) {
    location = parser.valueForXQuery(u"//filePath/path");
    cloudId = cloudOrActive(parser.valueForXQuery(u"//filePath/cloudID"));
  }
  // The context came back from the container: what it names is checked again before anything
  // moves.
  std::u16string normalized;
  if (location.empty() || screenLocation(cloudId, location, normalized) != Verdict::kFine) {
    keepHold(HoldSlot::kProposal, nullptr);
    return answer(std::move(result), kStatusFailure);
  }
  // The proposal's hold gives way to the move's, which lasts until the jobs are back.
  const std::unique_ptr<MoveHolds::Hold> moveHold = p_.session.moveHolds().hold();
  // Dropped only once moveHold exists, so there is no moment between proposal and move when the
  // session is not held.
  keepHold(HoldSlot::kProposal, nullptr);
  // The new location is announced only after a completed move, the cloud list in either case. The
  // status is success even when the move fails, as runMove reports a failed relocation to the user
  // in a dialog.
  if (moveSyncFolders(cloudId, normalized)) announceFolderLocation(normalized);
  p_.syncPorts.filesService->announceCloudList();
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FolderMoves::onProposalCancelled(HandlerResult result) {
  keepHold(HoldSlot::kProposal, nullptr);
  return answer(std::move(result), kStatusSuccess);
}

bool FolderMoves::moveSyncFolders(const std::u16string& cloudId, const std::u16string& location) {
  return runMove(cloudId, location, MoveShown::kWithAlertAndFailure);
}

bool FolderMoves::relocateAllSyncFolders(const std::u16string& cloudId,
                                         const std::u16string& location) {
  return runMove(cloudId, location, MoveShown::kQuietly);
}

// Common path of the shown and the quiet move. Returns true only when the folders were moved and
// the jobs recreated; a refused location or a move already running gives false with just a log
// line, before any alert or dialog.
bool FolderMoves::runMove(const std::u16string& cloudId, const std::u16string& location,
                          MoveShown shown) {
  const std::u16string cloud = cloudOrActive(cloudId);
  std::u16string normalized;
  const Verdict verdict = screenLocation(cloud, location, normalized);
  // A restore to where the folders already are carries nothing over; it still goes through the
  // move, which leaves those folders in place, brings back one that is missing and restarts the
  // jobs.
  const bool restoreInPlace = shown == MoveShown::kQuietly && verdict == Verdict::kSameAsCurrent;
  if (verdict != Verdict::kFine && !restoreInPlace) return false;
  // Declared before `turn`, so it is destroyed after it: the session stays held until the running
  // flag has been cleared.
  const std::unique_ptr<MoveHolds::Hold> hold = p_.session.moveHolds().hold();
  const MoveTurn turn(moving_);
  // A second move is turned away, not queued; the caller has to ask again.
  if (!turn.mine()) {
    p_.host.log(kLogWarning, kTag, u"A sync folder move is running already; not moving to %s",
                normalized);
    return false;
  }
  if (shown == MoveShown::kQuietly) return relocate(cloud, normalized);
  showMovingAlert();
  const bool moved = relocate(cloud, normalized);
  // The failure dialog is requested while the moving alert is still up, so the alert's hold covers
  // the change from one to the other.
  if (!moved) showMoveFailure(cloud);
  hideMovingAlert();
  return moved;
}

// Puts the named cloud first and adds the others once each, all with the same target. For clouds
// A, B and C and a call for B, the order is B, A, C.
bool FolderMoves::relocate(const std::u16string& cloudId, const std::u16string& location) {
  std::vector<FolderMove> moves{{cloudId, location}};
  for (const std::u16string& other : p_.clouds.getCloudIds()) {
    if (other != cloudId) moves.push_back({other, location});
  }
  // A job still syncing a folder that is renamed from under it could take the vanished files as
  // deleted, so nothing moves before the engine has confirmed every stop.
  const AnswerOutcome stops =
      p_.lifecycle.waitForDestroys(p_.lifecycle.stopAllJobs(JobMemory::kKeep), kMoveWaitRounds);
  // Any outcome but a full confirmation calls the move off. No folder has been touched yet, so the
  // jobs can be recreated at once, unlike after a failed move below.
  if (stops != AnswerOutcome::kConfirmed) {
    p_.host.log(kLogWarning, kTag,
                u"The sync engine did not confirm that every job stopped; the sync folders stay "
                u"where they are");
    p_.lifecycle.recreateJobs();
    return false;
  }
  // A failure leaves the jobs stopped until the user answers the dialog.
  if (!p_.folderManager.moveSyncFolders(std::move(moves), CustomLocations::kUpdate)) return false;
  // Only now are the folders in place, so jobs recreated earlier could start on a folder that is
  // about to be renamed.
  p_.lifecycle.recreateJobs();
  return true;
}

void FolderMoves::showMovingAlert() {
  AlertData alert;
  alert.visibilityState = kAlertModal;
  alert.showIcon = true;
  alert.iconType = kAlertIconWarning;
  alert.isModal = true;
  alert.alertText = text(TextKey::DirectoryChanging);
  alert.onActionMessage = kMovingAlertAction;
  // The hold is taken before the alert appears and, in hideMovingAlert, dropped after it is taken
  // down, so the session is held for as long as the alert is up.
  keepHold(HoldSlot::kMovingAlert, p_.session.moveHolds().hold());
  p_.links.container().showAlert(std::move(alert));
}

void FolderMoves::hideMovingAlert() {
  AlertData alert;
  alert.visibilityState = kAlertHideModal;
  alert.onActionMessage = kMovingAlertAction;
  p_.links.container().showAlert(std::move(alert));
  keepHold(HoldSlot::kMovingAlert, nullptr);
}

// Puts `hold` into the slot and releases the one that was there; nullptr just empties the slot. A
// slot has room for one hold, so a second proposal replaces the first one's hold and a single
// answer is enough to release it.
void FolderMoves::keepHold(HoldSlot slot, std::unique_ptr<MoveHolds::Hold> hold) {
  {
    MutexLock lock(holdsMutex_);
    (slot == HoldSlot::kProposal ? proposalHold_ : alertHold_).swap(hold);
  }
  // `hold` now has the one replaced, released here, after the lock.
}

void FolderMoves::showMoveFailure(const std::u16string& cloudId) {
  showMoveFailure(cloudId, p_.folderManager.failedMoves());
}

void FolderMoves::showMoveFailure(const std::u16string& cloudId,
                                  const std::set<std::u16string>& failedCloudIds) {
  std::u16string reported = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // The active cloud is reported if it failed or if no failures are recorded, otherwise the cloud
  // asked about, otherwise the first in the set. With A active and B and C failed, a call for C
  // reports C, and a call for D reports B.
  if (!failedCloudIds.empty() && failedCloudIds.count(reported) == 0) {
    reported = failedCloudIds.count(cloudId) != 0 ? cloudId : *failedCloudIds.begin();
  }
  std::u16string cloudName;
  p_.clouds.getCloudName(reported, cloudName);
  std::u16string folderName = cloudName;
  std::u16string location;
  folderName = p_.store.folderNameForCloud(reported, cloudName);
  // Anything but a found path is cleared, so the profile folder stands in both for a failed read
  // and for a cloud without a custom path.
  if (p_.store.getCustomFolderPathForCloudId(reported, location) != StoreRead::kFound) {
    location.clear();
  }
  if (location.empty()) location = userProfileFolder();
  p_.host.log(kLogTrace, kDriftwellTag,
              u"Showing FolderCreationFailedDialog due to move operation failure");
  // The dialog carries the caller's cloudId, which may be empty, while folder name and location
  // are those of the reported cloud. The reason is what later leads the answer to
  // answerMoveFailure.
  p_.dialogs.show(
      {cloudId, kMoveFailure, folderName, location, SyncErrorDialogKind::kFolderCreationFailed});
  // Cleared once the dialog has used them, so the next failure does not report clouds from this
  // one.
  p_.folderManager.clearFailedMoves();
}

// Handles "restore" and "retry"; any other type does nothing. What a retry repeats depends on the
// dialog it came from: the move to `location`, or the restore to the profile folder.
void FolderMoves::answerMoveFailure(const std::u16string& cloudId, const std::u16string& type,
                                    const std::u16string& errorType, const std::u16string& location,
                                    const std::u16string& name) {
  if (type == u"restore") {
    if (restoreToProfileFolder(cloudId, RestoreCause::kMoveFailure)) return;
    p_.host.log(kLogTrace, kDialogsTag,
                u"Showing FolderRestoreFailedDialog due to restoreFailed for Move Operation");
    // A failed restore is offered again under the same reason but as the restore-failed kind, so a
    // retry of it comes back to the FolderRestoreFailed branch below.
    p_.dialogs.show(
        {cloudId, kMoveFailure, name, profileFolder(), SyncErrorDialogKind::kFolderRestoreFailed});
  } else if (type == u"retry") {
    if (errorType == u"FolderCreationFailed") {
      // A failure here needs no handling: the location is screened again, and a failed relocation
      // shows its dialog from runMove.
      if (moveSyncFolders(cloudId, location)) announceFolderLocation(location);
    } else if (errorType == u"FolderRestoreFailed") {
      // Goes only one level deep, because the "restore" branch never calls back into this method.
      answerMoveFailure(cloudId, u"restore", errorType, profileFolder(), name);
    }
  }
}

// Sends all the folders back to the profile folder and leaves reporting a failure to the caller.
// After a failed move it puts up the moving alert itself, since the quiet relocation it uses shows
// none; for a failed folder creation no alert is shown.
bool FolderMoves::restoreToProfileFolder(const std::u16string& cloudId, RestoreCause cause) {
  const bool afterMove = cause == RestoreCause::kMoveFailure;
  p_.host.log(kLogTrace, kDialogsTag,
              afterMove ? u"handleRestoreOnMoveError called by clicking restore on the scrim due "
                          u"to move failure"
                        : u"handleRestoreOnMoveError called by clicking restore on the scrim due "
                          u"to folder Creation failed");
  const std::u16string profile = profileFolder();
  if (afterMove) showMovingAlert();
  const bool moved = relocateAllSyncFolders(cloudId, profile);
  if (moved) announceFolderLocation(profile);
  // Reached whether or not the relocation worked, so the modal alert and its hold do not outlast
  // the attempt.
  if (afterMove) hideMovingAlert();
  return moved;
}

void FolderMoves::showCleanUpFailedAfterMove(const std::u16string& location) {
  std::u16string headerText = text(TextKey::SyncErr_CleanUpFailedText);
  ReplaceAll(headerText, u"@#<location>@#", location);
  PayloadBuilder dialog(u"data");
  dialog.add(u"errorType", u"CleanUpFailed");
  dialog.add(u"header", text(TextKey::SyncErr_CleanUpFailedHeader));
  dialog.add(u"headerText", headerText);
  dialog.add(u"button4Text", text(TextKey::SyncErr_Ok));
  // Sent straight to the UI and not through p_.dialogs, so the sender is given no record of this
  // dialog.
  p_.host.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, u"ShowSyncErrorDialog",
                              dialog.finish());
  p_.host.log(kLogFine, kDialogsTag, u"Sending showCleanUpFailedDialogAfterMove to UI");
}

// The callers in this class use it only after a move that returned true, so the preference page is
// not told of a place the folders never reached.
void FolderMoves::announceFolderLocation(const std::u16string& location) {
  PayloadBuilder data(u"data");
  data.add(u"folderLocation", location);
  p_.host.sendToApplet(u"FilesPanel_UI", u"1.0", u"ChangeFolderLocationInPrefUI", data.finish());
}

}  // namespace filespanel
