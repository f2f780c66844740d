/*
 * Builds the sync error dialogs from localized texts and sends them to the UI applet. show()
 * claims a record under its kind's lock, then sends the document and logs it. reshowAll() passes
 * the kept records through show() again, and answered() drops a cloud's record and, when a kind is
 * given, the shown mark that holds back a second send. The texts and the lock are both chosen by
 * kind.
 */
#include "panelui/sync_error_dialog_sender.h"

#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "view/ui_channel.h"

namespace filespanel {
// Fixed wire texts: the element names and the log lines of this file are what the panel UI and
// log readers match on.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";

struct DialogTexts {
  TextKey header, headerText, options;
  const char16_t* sendingLog;
  const char16_t* reshowLog;
};

// The switch has no default, so a compiler that checks enum switches can report a kind added
// later; the restore-failed texts stand after it so that every path returns a value.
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

// Each kind has its own lock, so claiming one kind's dialog does not wait for a claim of another.
NamedLock& SyncErrorDialogSender::lockOf(SyncErrorDialogKind kind) {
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

void SyncErrorDialogSender::show(const SyncErrorDialogRecord& record) {
  // A quick way out before taking the named lock. It decides nothing alone: two threads may both
  // pass it, and then claim() lets one through and returns false to the other.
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

std::u16string SyncErrorDialogSender::dialogDocument(const SyncErrorDialogRecord& record) const {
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
  // The node returned here is the parent of the fields below. They carry the record's raw values,
  // while the elements above hold the finished, localized texts.
  const XMLNode context = dialog.add(u"context", u"");
  dialog.add(context, u"cloudId", record.cloudId);
  dialog.add(context, u"reason", record.reason);
  dialog.add(context, u"errorType", kind);
  dialog.add(context, u"name", record.name);
  dialog.add(context, u"location", record.location);
  return dialog.finish();
}

void SyncErrorDialogSender::reshowAll() {
  // records() returns a copy, so show() can claim, and thereby change, the stored records while
  // this loop runs.
  for (const SyncErrorDialogRecord& record : records_.records()) {
    host_.log(kLogInfo, kPanelTag, textsOf(record.kind).reshowLog);
    // Sends nothing for a dialog still marked shown, so the marks have to be cleared with
    // clearAllShown() before this pass; the log line above is written either way.
    show(record);
  }
}

void SyncErrorDialogSender::answered(const std::u16string& cloudId,
                                     std::optional<SyncErrorDialogKind> kind) {
  // Without its record the dialog does not return at the next UI start.
  records_.forgetRecord(cloudId);
  // Clearing the mark lets show() send this kind for the cloud again. With no kind given, the
  // cloud's marks stay as they are.
  if (kind) records_.clearShown(*kind, cloudId);
}

}  // namespace filespanel
