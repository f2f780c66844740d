// The sync engine's process and the container's hold on the panel: the engine starting, the panel
// frozen and unfrozen, the end of sign-in, the status bar's pause and resume buttons, and
// reconnecting to the engine, which registers the observer again and rebuilds the jobs.
#include "controller/files_panel_bl_message_processor.h"
#include "foundation/oobe_events.h"
#include "sync/flag_wait.h"

namespace filespanel {
namespace {

constexpr const char16_t* kContainerTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
// Limits the wait for the destroy answer; the reconnect goes on afterwards whether or not it came.
constexpr int kReconnectWaitRounds = 2;

HandlerResult success(HandlerResult result) {
  result.status = kStatusSuccess;
  return result;
}

}  // namespace

// Registers with the engine afresh and rebuilds the jobs. It checks for itself that the user is
// signed in, the engine runs and the panel is in use, so handlers can call it after any change to
// one of these.
void FilesPanelBLMessageProcessor::reconnectToDriftwell() {
  if (!flags_.isSignedIn.load() || !flags_.isDriftwellLaunched.load() ||
      flags_.isPanelFrozen.load() || flags_.isPanelMasked.load() || isPanelUIHidden()) {
    return;
  }
  // 1.-2.
  registerObserver();
  resetSyncBookkeeping();
  jobs_.takeJobs();
  // 3.
  if (flags_.isSignedIn.load()) syncLinkPorts()->loadPreferences();
  // 4.
  const std::u16string chosen = flags_.isWaitingForUpdateActiveCloudCompleted.load()
                                    ? cloudModel_->pendingCloudId()
                                    : cloudModel_->getActiveCloudId(false);
  // 5.
  flags_.isAwaitedResponseReceived.store(false);
  const std::u16string active = cloudModel_->getActiveCloudId(false);
  destroyAllJobs(active);
  waitForFlag(flags_.isAwaitedResponseReceived, kReconnectWaitRounds);
  // 6.
  applyStoredSyncState(active);
  // 7.
  if (!chosen.empty()) {
    std::u16string name;
    cloudModel_->getCloudName(chosen, name);
    cloudModel_->setActiveCloud(chosen, name);
  } else {
    // Read once, so that both arguments below rest on the same value.
    const bool masked = flags_.isPanelMasked.load();
    cloudModel_->chooseDefaultActiveCloud(masked || !flags_.isFilesPanelEnabled.load(),
                                          masked || flags_.isTYEPEnabled.load());
  }
}

HandlerResult FilesPanelBLMessageProcessor::onDriftwellLaunched(HandlerResult result,
                                                                const std::u16string&) {
  log(kLogInfo, kContainerTag, u"driftwell launched is received by files panel");
  // Has to be set before reconnectToDriftwell, which returns at once without it.
  flags_.isDriftwellLaunched.store(true);
  {
    MutexLock lock(sessionMutex_);
    // The old id came from the previous engine process; onObserverCreated stores the new one.
    session_.observerId.clear();
  }
  if (flags_.isSignedIn.load()) syncLinkPorts()->loadPreferences();
  flags_.canSelfUpdate.store(true);
  reconnectToDriftwell();
  return success(std::move(result));
}

HandlerResult FilesPanelBLMessageProcessor::onFreezePanel(HandlerResult result,
                                                          const std::u16string&) {
  // From here until onUnFreezePanel, reconnectToDriftwell returns without doing anything.
  flags_.isPanelFrozen.store(true);
  setErrorPin(false);
  changeNotificationIcon(5);
  hideStatusBar();
  log(kLogInfo, kContainerTag,
      u"Inside freezePanel: Sending hideSpinnerOnSpinnerScreen message to ui");
  sendToAppletFlagged(u"FilesPanel_UI", u"1.0", u"HideSpinnerOnSpinnerScreen", u"<data></data>");
  return success(std::move(result));
}

HandlerResult FilesPanelBLMessageProcessor::onUnFreezePanel(HandlerResult result,
                                                            const std::u16string&) {
  // Cleared first, since the reconnect at the end refuses to run while the panel is frozen.
  flags_.isPanelFrozen.store(false);
  log(kLogInfo, kContainerTag,
      u"Inside freezePanel: Sending showSpinnerOnSpinnerScreen message to ui");
  sendToAppletFlagged(u"FilesPanel_UI", u"1.0", u"ShowSpinnerOnSpinnerScreen", u"<data></data>");
  if (flags_.isSignedIn.load()) syncLinkPorts()->loadPreferences();
  reconnectToDriftwell();
  return success(std::move(result));
}

HandlerResult FilesPanelBLMessageProcessor::onSignInComplete(HandlerResult result,
                                                             const std::u16string&) {
  log(kLogInfo, kPanelTag, u"Inside SignInComplete");
  flags_.isPanelHidden.store(isPanelUIHidden());
  // The flag goes first: the authorization handler looks at it again after creating the event.
  flags_.isSignInCompleteReceived.store(true);
  // No event means that nobody is waiting yet; the flag alone then tells onAuthGranted that it
  // need not wait.
  if (std::shared_ptr<OOBE_Event_t> event = signInCompleteEvent()) SetEvnt(event.get());
  return success(std::move(result));
}

HandlerResult FilesPanelBLMessageProcessor::onStatusBarPauseSync(HandlerResult result,
                                                                 const std::u16string&) {
  if (isPanelActive()) showStatusBar(0, 0, text(TextKey::StatusBarSyncPaused), u"");
  // Covers every recorded job, not just the active cloud. "StatusBar" names the trigger, where the
  // engine's answers pass "Files".
  for (const auto& [cloudId, state] : jobs_.jobs()) turnSyncOff(true, u"StatusBar", cloudId, false);
  return success(std::move(result));
}

HandlerResult FilesPanelBLMessageProcessor::onStatusBarResumeSync(HandlerResult result,
                                                                  const std::u16string&) {
  if (isPanelActive()) showStatusBar(1, 0, text(TextKey::SyncingStatusText), u"");
  // The counterpart of the pause: sync is turned on for all recorded jobs, whichever of them were
  // running before.
  for (const auto& [cloudId, state] : jobs_.jobs()) {
    turnSyncOn(true, u"StatusBar", cloudId, false);
  }
  return success(std::move(result));
}

}  // namespace filespanel
