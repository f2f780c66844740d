#include "panelui/error_dialogs.h"

#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "view/ui_channel.h"

namespace filespanel {
// Fixed wire texts: the message, element and answer names and the log lines of this file are
// what the panel UI and log readers match on.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
constexpr const char16_t* kMoveFailure = u"MoveFailure";

struct DialogTexts {
  TextKey header, headerText, options;
  const char16_t* sendingLog;
  const char16_t* reshowLog;
};

DialogTexts textsOf(SyncErrorDialogKind kind) {
  switch (kind) {
    case SyncErrorDialogKind::kFolderMissing:
      return {TextKey::SyncErr_FolderMissingHeader, TextKey::SyncErr_FolderMissing,
              TextKey::SyncErr_FolderMissingOptions, u"Sending ShowFolderMissingDialog to UI",
              u"Showing FolderMissing Dialog after ui launch because previously it was shown when "
              u"ui quitted"};
    case SyncErrorDialogKind::kFolderCreationFailed:
      return {TextKey::SyncErr_FolderCreationFailedHeader, TextKey::SyncErr_FolderCreationFailed,
              TextKey::SyncErr_FolderCreationFailedOptions,
              u"Sending ShowFolderCreationFailedDialog to UI",
              u"Showing FolderCreationFailed Dialog after ui launch because previously it was "
              u"shown when ui quitted"};
    case SyncErrorDialogKind::kFolderRestoreFailed:
      break;
  }
  return {TextKey::SyncErr_FolderRestoreFailedHeader, TextKey::SyncErr_FolderRestoreFailed,
          TextKey::SyncErr_FolderRestoreFailedOptions,
          u"Sending ShowFolderRestoreFailedDialog to UI",
          u"Showing FolderRestoreFailed Dialog after ui launch because previously it was shown "
          u"when ui quitted"};
}

}  // namespace

std::u16string profileFolder() {
  std::u16string folder;
  GetKnownFolderPath(KnownFolder::kUserProfile, folder);
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  return folder;
}

ErrorDialogs::ErrorDialogs(const Collaborators& collaborators)
    : host_(collaborators.host),
      localization_(collaborators.localization),
      locks_(collaborators.locks),
      lifecycle_(collaborators.lifecycle),
      clouds_(collaborators.clouds),
      moves_(std::make_shared<UnboundFolderMoveSteps>(collaborators.host.hostCallbacks())) {}

void ErrorDialogs::registerMessages(HandlerTable& table) {
  table.onData(u"SyncErrorDialogResponse",
               [this](HandlerResult result, const std::u16string& data) {
                 return onDialogResponse(std::move(result), data);
               });
}

NamedLock& ErrorDialogs::lockOf(SyncErrorDialogKind kind) {
  switch (kind) {
    case SyncErrorDialogKind::kFolderMissing:
      return locks_.localFolderMissingDialog;
    case SyncErrorDialogKind::kFolderCreationFailed:
      return locks_.folderCreationFailedDialog;
    case SyncErrorDialogKind::kFolderRestoreFailed:
      break;
  }
  return locks_.folderRestoreFailedDialog;
}

void ErrorDialogs::showFolderMissingDialog(const std::u16string& cloudId,
                                           const std::u16string& reason, const std::u16string& name,
                                           const std::u16string& location) {
  showDialog({cloudId, reason, name, location, SyncErrorDialogKind::kFolderMissing});
}

void ErrorDialogs::showFolderCreationFailedDialog(const std::u16string& cloudId,
                                                  const std::u16string& reason,
                                                  const std::u16string& name,
                                                  const std::u16string& location) {
  showDialog({cloudId, reason, name, location, SyncErrorDialogKind::kFolderCreationFailed});
}

void ErrorDialogs::showFolderRestoreFailedDialog(const std::u16string& cloudId,
                                                 const std::u16string& reason,
                                                 const std::u16string& name,
                                                 const std::u16string& location) {
  showDialog({cloudId, reason, name, location, SyncErrorDialogKind::kFolderRestoreFailed});
}

void ErrorDialogs::showDialog(const SyncErrorDialogRecord& record) {
  if (records_.isShown(record.kind, record.cloudId)) return;
  {
    // The claim is made under the kind's lock; the dialog goes out after it, so no lock is held
    // while the host runs the send.
    NamedLockHolder hold(lockOf(record.kind));
    if (!records_.claim(record)) return;
  }
  host_.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, u"ShowSyncErrorDialog",
                            dialogDocument(record));
  host_.log(kLogFine, kTag, textsOf(record.kind).sendingLog);
}

std::u16string ErrorDialogs::dialogDocument(const SyncErrorDialogRecord& record) const {
  const DialogTexts texts = textsOf(record.kind);
  std::u16string header = localization_.text(texts.header);
  ReplaceAll(header, u"@#<name>@#", record.name);
  std::u16string headerText = localization_.text(texts.headerText);
  // The restore-failed text names only where the folder was to go.
  if (record.kind != SyncErrorDialogKind::kFolderRestoreFailed) {
    ReplaceAll(headerText, u"@#<name>@#", record.name);
  }
  ReplaceAll(headerText, u"@#<location>@#", record.location);

  PayloadBuilder dialog(u"data");
  const char16_t* kind = dialogKindName(record.kind);
  dialog.add(u"errorType", kind);
  dialog.add(u"header", header);
  dialog.add(u"headerText", headerText);
  dialog.add(u"options", localization_.text(texts.options));
  dialog.add(u"button1Text", localization_.text(TextKey::TurnOff));
  dialog.add(u"button2Text", localization_.text(TextKey::Retry));
  dialog.add(u"button3Text", localization_.text(TextKey::Restore));
  const XMLNode context = dialog.add(u"context", u"");
  dialog.add(context, u"cloudId", record.cloudId);
  dialog.add(context, u"reason", record.reason);
  dialog.add(context, u"errorType", kind);
  dialog.add(context, u"name", record.name);
  dialog.add(context, u"location", record.location);
  return dialog.finish();
}

void ErrorDialogs::showCleanUpFailedDialogAfterMove(const std::u16string& location) {
  std::u16string headerText = localization_.text(TextKey::SyncErr_CleanUpFailedText);
  ReplaceAll(headerText, u"@#<location>@#", location);
  PayloadBuilder dialog(u"data");
  dialog.add(u"errorType", u"CleanUpFailed");
  dialog.add(u"header", localization_.text(TextKey::SyncErr_CleanUpFailedHeader));
  dialog.add(u"headerText", headerText);
  dialog.add(u"button4Text", localization_.text(TextKey::SyncErr_Ok));
  host_.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, u"ShowSyncErrorDialog", dialog.finish());
  host_.log(kLogFine, kTag, u"Sending showCleanUpFailedDialogAfterMove to UI");
}

void ErrorDialogs::reshowSyncErrorDialogs() {
  for (const SyncErrorDialogRecord& record : records_.records()) {
    host_.log(kLogInfo, kPanelTag, textsOf(record.kind).reshowLog);
    showDialog(record);
  }
}

bool ErrorDialogs::restoreOnMoveError(const std::u16string& cloudId, const std::u16string&) {
  return handleRestoreOnMoveError(cloudId, RestoreCause::kFolderCreationFailure);
}

void ErrorDialogs::showMoveFailure(const std::u16string& cloudId) {
  moves_->showMoveFailure(cloudId);
}

HandlerResult ErrorDialogs::onDialogResponse(HandlerResult result, const std::u16string& data) {
  host_.log(kLogTrace, kTag, u"SyncErrorDialogResponseFromUI....%s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string type = parser.valueForXQuery(u"//xmldata/type");
  if (type == u"Ok") return answer(std::move(result), kStatusSuccess);
  const std::u16string cloudId = parser.valueForXQuery(u"//xmldata/context/cloudId");
  const std::u16string reason = parser.valueForXQuery(u"//xmldata/context/reason");
  const std::u16string errorType = parser.valueForXQuery(u"//xmldata/context/errorType");
  const std::u16string name = parser.valueForXQuery(u"//xmldata/context/name");
  const std::u16string location = parser.valueForXQuery(u"//xmldata/context/location");
  // The answer names its cloud; one the user does not have is no dialog the panel showed. (A move
  // failure reported for every cloud names none.)
  if (!cloudId.empty() && !clouds_.listsCloud(cloudId)) {
    host_.log(kLogWarning, kTag, u"SyncErrorDialogResponse: %s is not one of the user's clouds",
              cloudId);
    return answer(std::move(result), kStatusFailure);
  }

  records_.forgetRecord(cloudId);
  const std::optional<SyncErrorDialogKind> kind = dialogKindNamed(errorType);
  if (kind) records_.clearShown(*kind, cloudId);

  if (type == u"turnSyncOff") {
    lifecycle_.turnSyncOff(SyncOffKind::kTurnOff, kTriggerFiles, cloudId, JobMemory::kForget);
  } else if (kind == SyncErrorDialogKind::kFolderMissing) {
    if (type == u"restore" && !lifecycle_.syncErrorDialogAction(cloudId, reason, errorType, type)) {
      host_.log(kLogTrace, kTag, u"Unable to restart the job because of folder creation failure");
      return answer(std::move(result), kStatusFailure);
    }
  } else if (reason == kMoveFailure) {
    recoverFromMoveFailure(cloudId, type, errorType, location, name);
  } else {
    lifecycle_.syncErrorDialogAction(cloudId, reason, errorType, type);
  }
  return answer(std::move(result), kStatusSuccess);
}

void ErrorDialogs::recoverFromMoveFailure(const std::u16string& cloudId, const std::u16string& type,
                                          const std::u16string& errorType,
                                          const std::u16string& location,
                                          const std::u16string& name) {
  if (type == u"restore") {
    if (handleRestoreOnMoveError(cloudId, RestoreCause::kMoveFailure)) return;
    host_.log(kLogTrace, kTag,
              u"Showing FolderRestoreFailedDialog due to restoreFailed for Move Operation");
    showFolderRestoreFailedDialog(cloudId, kMoveFailure, name, profileFolder());
  } else if (type == u"retry") {
    if (errorType == u"FolderCreationFailed") {
      if (moves_->moveSyncFolders(cloudId, location)) moves_->announceFolderLocation(location);
    } else if (errorType == u"FolderRestoreFailed") {
      recoverFromMoveFailure(cloudId, u"restore", errorType, profileFolder(), name);
    }
  }
}

bool ErrorDialogs::handleRestoreOnMoveError(const std::u16string& cloudId, RestoreCause cause) {
  const bool afterMove = cause == RestoreCause::kMoveFailure;
  host_.log(kLogTrace, kTag,
            afterMove ? u"handleRestoreOnMoveError called by clicking restore on the scrim due to "
                        u"move failure"
                      : u"handleRestoreOnMoveError called by clicking restore on the scrim due to "
                        u"folder Creation failed");
  const std::u16string profile = profileFolder();
  const std::shared_ptr<FolderMoveSteps> moves = moves_.get();
  if (afterMove) moves->showMovingAlert();
  const bool moved = moves->relocateAllSyncFolders(cloudId, profile);
  if (moved) moves->announceFolderLocation(profile);
  if (afterMove) moves->hideMovingAlert();
  return moved;
}

}  // namespace filespanel
