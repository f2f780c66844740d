// Answers to the panel UI's dialogs that need no further work.
#include "controller/files_panel_bl_message_processor.h"

namespace filespanel {

// The user declined a proposed folder move (or its network-drive warning): self-update may run.
HandlerResult FilesPanelBLMessageProcessor::onFolderMoveDeclined(HandlerResult result,
                                                                 const std::u16string&) {
  flags_.canSelfUpdate.store(true);
  result.status = kStatusSuccess;
  return result;
}

HandlerResult FilesPanelBLMessageProcessor::onErrorCustomerSupportClicked(HandlerResult result,
                                                                          const std::u16string&) {
  result.status = kStatusSuccess;
  return result;
}

}  // namespace filespanel
