// The tray notification that sums up the local file operations of a completed batch: what kind of
// change it was, to how many files or folders, the localized text that says so and the click
// context that lets the user open what changed.
#pragma once

#include <optional>
#include <string>

#include "localization/localized_text_table.h"
#include "plugin/tray_notification_record.h"
#include "sync/file_operation_ledger.h"

namespace filespanel {

// Mixed: more than one of the four operations occurred.
enum class FileOperationKind { kCreated, kDeleted, kMoved, kOverwritten, kMixed };
// Items: files and folders both occurred.
enum class FileOperationAmount {
  kSingleFile,
  kMultipleFiles,
  kSingleFolder,
  kMultipleFolders,
  kItems
};

FileOperationKind fileOperationKind(const FileOperationTally& tally);
FileOperationAmount fileOperationAmount(const FileOperationTally& tally);

// The notification for a non-empty tally: an info icon, the localized text with every "#"
// replaced (by the last file's name for one item, else by the count), and a click context that
// names the cloud and, where one path stands for the change, that path. Nothing for one item
// without a name (an event that named no path), whose sentence would have a hole in it.
std::optional<TrayNotificationData> fileOperationNotification(const std::u16string& cloudId,
                                                              const FileOperationTally& tally,
                                                              const LocalizedTextTable& texts);

}  // namespace filespanel
