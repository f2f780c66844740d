// The sync engine's notifications that feed the sync state model, and the reset of the model's
// bookkeeping before the panel registers with the engine again.
#include "controller/files_panel_bl_message_processor.h"

namespace filespanel {

HandlerResult FilesPanelBLMessageProcessor::onJobStatus(HandlerResult result,
                                                        const std::u16string& data) {
  result.status = statusIntake_.accept(data);
  return result;
}

void FilesPanelBLMessageProcessor::resetSyncBookkeeping() {
  for (const std::u16string& cloudId : cloudModel_->getCloudIds()) {
    syncStates_.resetIfPresent(cloudId);
    preferences_.resetIfPresent(cloudId);
    viewRecords_.zeroLastSentIfPresent(cloudId);
    viewRecords_.emptyItemErrorsIfPresent(cloudId);
  }
  jobs_.clearPending();
  statusIntake_.clear();
}

}  // namespace filespanel
