// Sign-out and the sync engine's process coming and going.
#include "controller/files_panel_bl_message_processor.h"

namespace filespanel {

HandlerResult FilesPanelBLMessageProcessor::onSignedOut(HandlerResult result, const Message&) {
  flags_.isSignedIn.store(false);
  // Every per-cloud record of the signed-out user goes.
  syncStates_.clear();
  preferences_.clearCloudPreferences();
  fileOperations_.clear();
  cloudModel_->clearCloudJobStates();
  statusIntake_.clear();
  {
    MutexLock lock(sessionMutex_);
    session_.uiInstances.clear();
  }
  flags_.isPanelHidden.store(false);
  flags_.isSignInCompleteReceived.store(false);
  result.status = kStatusSuccess;
  return result;
}

HandlerResult FilesPanelBLMessageProcessor::onDriftwellTerminated(HandlerResult result,
                                                                  const std::u16string&) {
  flags_.isDriftwellLaunched.store(false);
  result.status = kStatusSuccess;
  return result;
}

}  // namespace filespanel
