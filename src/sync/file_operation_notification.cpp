#include "sync/file_operation_notification.h"

#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"

namespace filespanel {
// Fixed wire texts: the action message and the click context's element names are what the tray
// sends back and the click handler reads.
namespace {

constexpr const char16_t* kClickMessage = u"TrayNotificationClickedForFileOperation";

struct KindTexts {
  TextKey single;
  TextKey multipleFiles;
  TextKey multipleFolders;
  TextKey items;
};

// A mixed batch leaves the switch and gets the same updated-items key in all four slots, so the
// amount cannot change its text. Moves and overwrites share one set of texts.
KindTexts textsFor(FileOperationKind kind) {
  switch (kind) {
    case FileOperationKind::kCreated:
      return {TextKey::FileOrFolderAdded_One, TextKey::MultipleFilesAdded,
              TextKey::MultipleFoldersAdded, TextKey::MultipleItemsAdded};
    case FileOperationKind::kDeleted:
      return {TextKey::FileOrFolderRemoved_One, TextKey::MultipleFilesRemoved,
              TextKey::MultipleFoldersRemoved, TextKey::MultipleItemsRemoved};
    case FileOperationKind::kMoved:
    case FileOperationKind::kOverwritten:
      return {TextKey::FileOrFolderUpdated_One, TextKey::MultipleFilesUpdated,
              TextKey::MultipleFoldersUpdated, TextKey::MultipleItemsUpdated};
    case FileOperationKind::kMixed:
      break;
  }
  return {TextKey::MultipleItemsUpdated, TextKey::MultipleItemsUpdated,
          TextKey::MultipleItemsUpdated, TextKey::MultipleItemsUpdated};
}

bool isSingle(FileOperationAmount amount) {
  return amount == FileOperationAmount::kSingleFile || amount == FileOperationAmount::kSingleFolder;
}

}  // namespace

// Counts the distinct operations that occurred, not their totals: two deletes alone give occurred
// 1 and kDeleted, while two deletes and one move give occurred 2 and kMixed. With an all-zero
// tally, last stays 0 and the batch is classified as if operation 0 had occurred, so callers must
// pass a non-empty one.
FileOperationKind fileOperationKind(const FileOperationTally& tally) {
  int occurred = 0;
  size_t last = 0;
  for (size_t code = 0; code < tally.byOperation.size(); ++code) {
    if (tally.byOperation[code] == 0) continue;
    ++occurred;
    last = code;
  }
  if (occurred > 1) return FileOperationKind::kMixed;
  switch (last) {
    case kFileOperationDelete:
      return FileOperationKind::kDeleted;
    case kFileOperationMove:
      return FileOperationKind::kMoved;
    case kFileOperationOverwrite:
      return FileOperationKind::kOverwritten;
    default:
      return FileOperationKind::kCreated;
  }
}

// One file and one folder already count as kItems. Past the folder test only files are left: 1
// gives kSingleFile, 3 give kMultipleFiles.
FileOperationAmount fileOperationAmount(const FileOperationTally& tally) {
  if (tally.files > 0 && tally.folders > 0) return FileOperationAmount::kItems;
  if (tally.folders > 0) {
    return tally.folders == 1 ? FileOperationAmount::kSingleFolder
                              : FileOperationAmount::kMultipleFolders;
  }
  return tally.files == 1 ? FileOperationAmount::kSingleFile : FileOperationAmount::kMultipleFiles;
}

std::optional<TrayNotificationData> fileOperationNotification(const std::u16string& cloudId,
                                                              const FileOperationTally& tally,
                                                              const LocalizedTextTable& texts) {
  const FileOperationKind kind = fileOperationKind(tally);
  const FileOperationAmount amount = fileOperationAmount(tally);
  const KindTexts keys = textsFor(kind);
  TextKey key = keys.items;
  if (isSingle(amount)) {
    key = keys.single;
  } else if (amount == FileOperationAmount::kMultipleFiles) {
    key = keys.multipleFiles;
  } else if (amount == FileOperationAmount::kMultipleFolders) {
    key = keys.multipleFolders;
  }
  // Unless the kind is mixed only one of the four counts is non-zero, so the total is the count
  // of the kind's operations either way.
  std::u16string text = texts.text(key);
  const std::u16string fill = isSingle(amount) ? GetFileNameFromPath(tally.lastPath)
                                               : Int64ToString(static_cast<int64_t>(tally.total()));
  if (fill.empty() && text.find(u'#') != std::u16string::npos) return std::nullopt;
  ReplaceAll(text, u"#", fill);

  // One path stands for the change only when it did not vanish and names one kind of item.
  PayloadBuilder context(u"clickAction");
  context.add(u"cloudId", cloudId);
  if (kind != FileOperationKind::kDeleted && kind != FileOperationKind::kMixed &&
      amount != FileOperationAmount::kItems) {
    context.add(u"path", tally.lastPath);
  }

  TrayNotificationData record;
  record.iconType = kTrayIconInfo;
  record.message = text;
  record.onActionMessage = kClickMessage;
  record.context = context.finish();
  return record;
}

}  // namespace filespanel
