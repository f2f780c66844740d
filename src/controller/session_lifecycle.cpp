// Sign-out, shutdown and the sync engine's process coming and going.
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
  jobs_.clear();
  viewRecords_.clear();
  {
    MutexLock lock(sessionMutex_);
    session_.uiInstances.clear();
    session_.userBucketId.clear();
  }
  // The next user's first authorization grant runs the sign-in tasks again.
  flags_.isAuthGrantProcessed.store(false);
  flags_.isPanelHidden.store(false);
  destroySignInCompleteEvent();
  flags_.isSignInCompleteReceived.store(false);
  result.status = kStatusSuccess;
  return result;
}

HandlerResult FilesPanelBLMessageProcessor::onShuttingDown(HandlerResult result, const Message&) {
  flags_.isShuttingDown.store(true);
  // Commits what is open, then closes filesync.db.
  if (fileSyncDataManager_) fileSyncDataManager_->closeDatabase();
  result.status = kStatusSuccess;
  return result;
}

std::shared_ptr<OOBE_Event_t> FilesPanelBLMessageProcessor::createSignInCompleteEvent() {
  {
    MutexLock lock(sessionMutex_);
    if (session_.signInCompleteEvent) return session_.signInCompleteEvent;
  }
  // Created outside the lock: a failure logs through the host.
  std::shared_ptr<OOBE_Event_t> created(CreateEvnt(), [](OOBE_Event_t* event) {
    if (event != nullptr) DestroyEvent(event);
  });
  if (!created) return nullptr;
  MutexLock lock(sessionMutex_);
  if (!session_.signInCompleteEvent) session_.signInCompleteEvent = std::move(created);
  return session_.signInCompleteEvent;
}

std::shared_ptr<OOBE_Event_t> FilesPanelBLMessageProcessor::signInCompleteEvent() const {
  MutexLock lock(sessionMutex_);
  return session_.signInCompleteEvent;
}

void FilesPanelBLMessageProcessor::destroySignInCompleteEvent() {
  std::shared_ptr<OOBE_Event_t> dropped;
  MutexLock lock(sessionMutex_);
  dropped.swap(session_.signInCompleteEvent);
  // `dropped` goes after the lock, so the last share is freed outside it.
}

HandlerResult FilesPanelBLMessageProcessor::onDriftwellTerminated(HandlerResult result,
                                                                  const std::u16string&) {
  flags_.isDriftwellLaunched.store(false);
  result.status = kStatusSuccess;
  return result;
}

}  // namespace filespanel
