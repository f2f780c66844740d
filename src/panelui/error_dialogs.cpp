/*
 * Sends sync error dialogs through the shared sender and turns the user's answer into an action.
 * The three folder dialogs differ only in the kind put into the record they hand over. An answer
 * arrives later as a separate XML message, so what the action needs is read from that message and
 * not from a member. onDialogResponse checks it, reports the dialog answered, then passes the work
 * to the job lifecycle or to the folder moves.
 */
#include "panelui/error_dialogs.h"

#include "foundation/xml_parser.h"

namespace filespanel {
// Fixed wire texts: the message, element and answer names and the log lines of this file are
// what the panel UI and log readers match on.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kMoveFailure = u"MoveFailure";

}  // namespace

ErrorDialogs::ErrorDialogs(const Collaborators& collaborators)
    : host_(collaborators.host),
      dialogs_(collaborators.dialogs),
      lifecycle_(collaborators.lifecycle),
      clouds_(collaborators.clouds),
      moves_(collaborators.moves) {}

void ErrorDialogs::registerMessages(HandlerTable& table) {
  table.onData(u"SyncErrorDialogResponse",
               [this](HandlerResult result, const std::u16string& data) {
                 return onDialogResponse(std::move(result), data);
               });
}

void ErrorDialogs::showFolderMissingDialog(const std::u16string& cloudId,
                                           const std::u16string& reason, const std::u16string& name,
                                           const std::u16string& location) {
  dialogs_.show({cloudId, reason, name, location, SyncErrorDialogKind::kFolderMissing});
}

void ErrorDialogs::showFolderCreationFailedDialog(const std::u16string& cloudId,
                                                  const std::u16string& reason,
                                                  const std::u16string& name,
                                                  const std::u16string& location) {
  dialogs_.show({cloudId, reason, name, location, SyncErrorDialogKind::kFolderCreationFailed});
}

void ErrorDialogs::showFolderRestoreFailedDialog(const std::u16string& cloudId,
                                                 const std::u16string& reason,
                                                 const std::u16string& name,
                                                 const std::u16string& location) {
  dialogs_.show({cloudId, reason, name, location, SyncErrorDialogKind::kFolderRestoreFailed});
}

// Ignores the name and relocates the folders of all the user's clouds, not just this one's. With
// this cause restoreToProfileFolder shows neither the moving alert nor a failure dialog, so the
// caller has to act on false.
bool ErrorDialogs::restoreOnMoveError(const std::u16string& cloudId, const std::u16string&) {
  return moves_.restoreToProfileFolder(cloudId, RestoreCause::kFolderCreationFailure);
}

void ErrorDialogs::showMoveFailure(const std::u16string& cloudId) {
  moves_.showMoveFailure(cloudId);
}

HandlerResult ErrorDialogs::onDialogResponse(HandlerResult result, const std::u16string& data) {
  host_.log(kLogTrace, kTag, u"SyncErrorDialogResponseFromUI....%s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string type = parser.valueForXQuery(u"//xmldata/type");
  // A plain acknowledgement ends here, before the context is read or any dialog is reported
  // answered.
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

  const std::optional<SyncErrorDialogKind> kind = dialogKindNamed(errorType);
  // Reported before the action runs, because the action can show a further dialog for the same
  // cloud, as a failed restore after a move does; a later report would come after that new dialog.
  dialogs_.answered(cloudId, kind);

  // Tested first, so turning sync off wins whatever the dialog kind or reason, a failed move
  // included.
  if (type == u"turnSyncOff") {
    lifecycle_.turnSyncOff(SyncOffKind::kTurnOff, kTriggerFiles, cloudId, JobMemory::kForget);
  } else if (kind == SyncErrorDialogKind::kFolderMissing) {
    // For a missing folder only "restore" does anything; another answer is accepted without
    // action. This is also the one branch where a false from the lifecycle becomes a failure
    // status.
    if (type == u"restore" && !lifecycle_.syncErrorDialogAction(cloudId, reason, errorType, type)) {
      host_.log(kLogTrace, kTag, u"Unable to restart the job because of folder creation failure");
      return answer(std::move(result), kStatusFailure);
    }
  } else if (reason == kMoveFailure) {
    moves_.answerMoveFailure(cloudId, type, errorType, location, name);
  } else {
    lifecycle_.syncErrorDialogAction(cloudId, reason, errorType, type);
  }
  return answer(std::move(result), kStatusSuccess);
}

}  // namespace filespanel
