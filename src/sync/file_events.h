// FileEvents: the sync engine's reports of the file operations it performed
// ("sync.out.notify.job.fileevent"), which fill a cloud's recent-file lists and its batch of local
// operations, and the tray notification that sums up a batch when the engine reports that the sync
// completed (the state manager hands the batch over through FileOperationsNotifier).
//
// Only clouds of the user's cloud list are recorded (another cloud's events are answered
// "Failure" and logged once), so what the engine names cannot grow the ledger. Shared between
// handler threads: it holds no state of its own beyond its port; the ledger guards the lists under
// their named lock, and nothing is sent while it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "localization/localized_text_table.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "plugin/once_notice.h"
#include "sync/file_operation_ledger.h"
#include "sync/file_operations_notifier.h"
#include "sync/panel_tray.h"

namespace filespanel {

// The code of an operation keyword; any other keyword counts as a creation.
int32_t fileOperationCode(const std::u16string& keyword);

class FileEvents : public FileOperationsNotifier {
 public:
  FileEvents(HostSender& host, CloudModel& clouds, FileOperationLedger& ledger,
             const LocalizedTextTable& texts);

  void registerMessages(HandlerTable& table);
  void bindTray(std::shared_ptr<PanelTray> tray) { tray_.bind(std::move(tray)); }

  // FileOperationsNotifier: called outside the ledger's lock with the batch's copy.
  void notifyFileOperations(const std::u16string& cloudId,
                            const FileOperationTally& operations) override;

 private:
  HandlerResult onFileEvent(HandlerResult result, const std::u16string& data);

  HostSender& host_;
  CloudModel& clouds_;
  FileOperationLedger& ledger_;
  const LocalizedTextTable& texts_;
  PortSlot<PanelTray> tray_;
  OnceNotice unknownClouds_;
};

}  // namespace filespanel
