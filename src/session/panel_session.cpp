#include "session/panel_session.h"

#include "foundation/text_order.h"
#include "host/preference_requests.h"

namespace filespanel {
// Fixed wire texts: the message names, log tags and log lines of this file are what peers and
// log readers match on, byte for byte, misspellings included.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kContainerTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
constexpr const char16_t* kSignInTag = u"TyePrivate";
constexpr const char16_t* kContainerApplet = u"K7Container_BL";

}  // namespace

PanelSession::PanelSession(HostSender& host, HostLinks& links, CloudModel& clouds,
                           SyncJobRecords& jobs, SyncLinks& syncPorts, JobLifecycle& lifecycle,
                           EngineAnswers& engine, ViewSettler& view, StatusBarPresenter& statusBar,
                           UiChannel& ui)
    : host_(host),
      clouds_(clouds),
      jobs_(jobs),
      syncPorts_(syncPorts),
      lifecycle_(lifecycle),
      engine_(engine),
      view_(view),
      statusBar_(statusBar),
      ui_(ui),
      signInTasks_(std::make_shared<UnboundSignInTasks>(host.hostCallbacks())),
      folders_(std::make_shared<UnboundUserFolders>(host.hostCallbacks())),
      moveHolds_(links) {}

void PanelSession::addListener(SessionListener& listener) {
  MutexLock lock(listenersMutex_);
  listeners_.push_back(&listener);
}

void PanelSession::removeListener(SessionListener& listener) {
  MutexLock lock(listenersMutex_);
  std::erase(listeners_, &listener);
}

template <typename Turn>
void PanelSession::tellListeners(Turn turn) {
  std::vector<SessionListener*> listeners;
  {
    MutexLock lock(listenersMutex_);
    listeners = listeners_;
  }
  for (SessionListener* listener : listeners) turn(*listener);
}

void PanelSession::userSignedIn() {
  const std::vector<std::u16string> cloudIds = clouds_.getCloudIds();
  tellListeners([&](SessionListener& listener) { listener.preparingSignIn(cloudIds); });
  flags_.isSignedIn.store(true);
}

void PanelSession::registerMessages(HandlerTable& table) {
  table.onData(u"SigningOut", [this](HandlerResult result, const std::u16string&) {
    return onSigningOut(std::move(result));
  });
  table.onMessage(u"SignedOut", [this](HandlerResult result, const Message&) {
    return onSignedOut(std::move(result));
  });
  table.onMessage(u"ShuttingDown", [this](HandlerResult result, const Message&) {
    return onShuttingDown(std::move(result));
  });
  const auto on = [&](const char16_t* name, HandlerResult (PanelSession::*member)(HandlerResult)) {
    table.onData(name, [this, member](HandlerResult result, const std::u16string&) {
      return (this->*member)(std::move(result));
    });
  };
  on(u"SignInComplete", &PanelSession::onSignInComplete);
  table.onData(u"driftwellTerminated", [this](HandlerResult result, const std::u16string&) {
    engineTerminated();
    // Nothing syncs now, and the engine's statuses are not taken until it is launched again,
    // so the panel says so rather than keep its last state.
    if (flags_.isSignedIn.load()) view_.showEngineStopped();
    return answer(std::move(result), kStatusSuccess);
  });
  on(u"driftwellLaunched", &PanelSession::onDriftwellLaunched);
  on(u"freezePanel", &PanelSession::onFreezePanel);
  on(u"unFreezePanel", &PanelSession::onUnFreezePanel);
  table.onData(u"canSelfUpdate", [this](HandlerResult result, const std::u16string&) {
    return answer(std::move(result), canSelfUpdate() ? u"1" : u"0");
  });
  table.onData(u"IsPrivateCloudAvailable", [this](HandlerResult result, const std::u16string&) {
    return answer(std::move(result), isPrivateCloudAvailable() ? u"true" : u"false");
  });
  table.onData(u"ErrorCustomerSupportClicked", [](HandlerResult result, const std::u16string&) {
    return answer(std::move(result), kStatusSuccess);
  });
}

HandlerResult PanelSession::onSigningOut(HandlerResult result) {
  statusBar_.hide();
  view_.forgetSignedInUser();
  flags_.isSignedIn.store(false);
  lifecycle_.setAuthorized(false);
  lifecycle_.createAnswered();
  ui_.setPanelVisible(false);
  ui_.setInitialized(false);
  flags_.isTYEPEnabled.store(false);
  flags_.isPanelHidden.store(false);
  flags_.isSignInCompleteReceived.store(false);
  flags_.isFilesPanelEnabled.store(true);
  // The signed-out user's folders leave the shell's view with their favorites.
  folders_->hideSyncFolders(clouds_.getCloudIds());
  clouds_.clearCloudsAndActiveCloud();
  lifecycle_.destroyObserver();
  destroySignInCompleteEvent();
  tellListeners([](SessionListener& listener) { listener.sessionEnding(); });
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PanelSession::onSignedOut(HandlerResult result) {
  flags_.isSignedIn.store(false);
  tellListeners([](SessionListener& listener) { listener.userSignedOut(); });
  engine_.forgetUserBucketId();
  // The next user's first authorization grant runs the sign-in tasks again.
  flags_.isAuthGrantProcessed.store(false);
  flags_.isPanelHidden.store(false);
  destroySignInCompleteEvent();
  flags_.isSignInCompleteReceived.store(false);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PanelSession::onShuttingDown(HandlerResult result) {
  flags_.isShuttingDown.store(true);
  tellListeners([](SessionListener& listener) { listener.sessionEnding(); });
  tellListeners([](SessionListener& listener) { listener.shuttingDown(); });
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PanelSession::onSignInComplete(HandlerResult result) {
  host_.log(kLogInfo, kPanelTag, u"Inside SignInComplete");
  panelVisibilityAnswered(isPanelUIHidden());
  markSignInComplete();
  return answer(std::move(result), kStatusSuccess);
}

void PanelSession::markSignInComplete() {
  // The flag goes first: the first grant looks at it again after creating the event.
  flags_.isSignInCompleteReceived.store(true);
  std::shared_ptr<OOBE_Event_t> event = signInCompleteEvent();
  if (event) SetEvnt(event.get());
  runTasksOfEarlyGrant();
}

void PanelSession::runTasksOfEarlyGrant() {
  if (!isGrantWaiting_.exchange(false)) return;
  // The grant was to wait this long for the end of sign-in; the tasks run either way.
  constexpr Milliseconds kSignInWait{20000};
  const auto waited = std::chrono::steady_clock::now().time_since_epoch() -
                      std::chrono::steady_clock::duration(grantCameAt_.load());
  if (waited <= Clock::realDuration(kSignInWait)) {
    host_.log(kLogInfo, kSignInTag, u"SignInComplete executed sucessfully. Start performing task");
  } else {
    host_.log(kLogWarning, kSignInTag,
              u"Wait for SignInComplete timedout... Start performing task");
  }
  signInTasks_->runSignInTasks();
}

void PanelSession::loadPreferencesIfSignedIn() {
  if (flags_.isSignedIn.load()) syncPorts_.preferences->loadPreferences();
}

HandlerResult PanelSession::onDriftwellLaunched(HandlerResult result) {
  host_.log(kLogInfo, kContainerTag, u"driftwell launched is received by files panel");
  engineLaunched();
  lifecycle_.forgetObserver();
  loadPreferencesIfSignedIn();
  flags_.canSelfUpdate.store(true);
  reconnectToDriftwell();
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PanelSession::onFreezePanel(HandlerResult result) {
  panelFrozen();
  view_.showFrozen();
  host_.log(kLogInfo, kContainerTag,
            u"Inside freezePanel: Sending hideSpinnerOnSpinnerScreen message to ui");
  host_.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, u"HideSpinnerOnSpinnerScreen",
                            u"<data></data>");
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PanelSession::onUnFreezePanel(HandlerResult result) {
  panelUnfrozen();
  host_.log(kLogInfo, kContainerTag,
            u"Inside freezePanel: Sending showSpinnerOnSpinnerScreen message to ui");
  host_.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, u"ShowSpinnerOnSpinnerScreen",
                            u"<data></data>");
  loadPreferencesIfSignedIn();
  reconnectToDriftwell();
  return answer(std::move(result), kStatusSuccess);
}

void PanelSession::reconnectToDriftwell() {
  if (!flags_.isSignedIn.load() || !flags_.isDriftwellLaunched.load() ||
      flags_.isPanelFrozen.load() || flags_.isPanelMasked.load() || isPanelUIHidden()) {
    return;
  }
  lifecycle_.registerObserver();
  const std::vector<std::u16string> cloudIds = clouds_.getCloudIds();
  tellListeners([&](SessionListener& listener) { listener.reconnectingToEngine(cloudIds); });
  jobs_.takeJobs();
  loadPreferencesIfSignedIn();
  // A cloud chosen while its create was on its way stays the choice.
  const std::u16string chosen = lifecycle_.flags().isWaitingForUpdateActiveCloudCompleted.load()
                                    ? clouds_.pendingCloudId()
                                    : clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  const std::u16string active = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  lifecycle_.destroyAllJobsAndWait(active);
  lifecycle_.applyStoredSyncState(active);
  if (!chosen.empty()) {
    std::u16string name;
    clouds_.getCloudName(chosen, name);
    clouds_.setActiveCloud(chosen, name);
  } else {
    const bool masked = flags_.isPanelMasked.load();
    clouds_.chooseDefaultActiveCloud(masked || !flags_.isFilesPanelEnabled.load(),
                                     masked || flags_.isTYEPEnabled.load());
  }
}

void PanelSession::checkIsFilesPanelMaskedFromServiceConfig() {
  host_.log(kLogInfo, kTag, u"Inside checkIsFilesPanelMaskedFromServiceConfig");
  const bool masked = host_.sendToApplet(kContainerApplet, host_.appletVersion(), u"IsPanelMasked",
                                         kUiAppletId) == u"true";
  panelMaskAnswered(masked);
  host_.log(kLogInfo, kTag, u"Is Files Panel masked - %d", masked ? 1 : 0);
}

bool PanelSession::isPanelUIHidden() {
  host_.log(kLogInfo, kTag, u"Inside isPanelUIHidden");
  // Both panels are always asked.
  const bool own = sameText(host_.sendToApplet(kContainerApplet, host_.appletVersion(),
                                               u"IsPanelHidden", host_.appletId()),
                            u"true");
  const bool assets = sameText(host_.sendToApplet(kContainerApplet, host_.appletVersion(),
                                                  u"IsPanelHidden", u"AssetsPanel_BL"),
                               u"true");
  return own || assets;
}

bool PanelSession::isPanelActive() {
  return flags_.isSignedIn.load() && flags_.isDriftwellLaunched.load() &&
         !flags_.isPanelFrozen.load() && !flags_.isPanelMasked.load() && !isPanelUIHidden();
}

bool PanelSession::isPrivateCloudMode() const {
  return !flags_.isPanelMasked.load() && flags_.isTYEPEnabled.load();
}

bool PanelSession::isPublicCloudUsable() const {
  return !flags_.isPanelMasked.load() && flags_.isFilesPanelEnabled.load();
}

// Counts the clouds besides the public one. The current count includes the public cloud when it is
// usable, so 3 current clouds give 3 - 1 = 2 and the answer is true, while 1 gives 0 and false.
// With no current clouds the incoming count is used, and the 1 added there cancels the 1
// subtracted below: 2 incoming give 3 - 1 = 2.
bool PanelSession::isPrivateCloudAvailable() {
  const bool publicUsable = isPublicCloudUsable();
  const auto [current, incoming] = clouds_.cloudCounts();
  const int64_t known = current != 0 ? static_cast<int64_t>(current)
                                     : static_cast<int64_t>(incoming) + (publicUsable ? 1 : 0);
  return known - (publicUsable ? 1 : 0) > 0;
}

void PanelSession::authorizationGranted() {
  if (flags_.isAuthGrantProcessed.exchange(true)) return;
  // An older release stored the public cloud by name; it is stored by its identifier now.
  if (getPreferenceValue(host_, kFilesApplicationId, u"activeCloudId", u"") == u"public") {
    setPreferenceValue(host_, kFilesApplicationId, u"activeCloudId", kPublicCloudIdentifier);
  }
  if (flags_.isSignInCompleteReceived.load()) {
    signInTasks_->runSignInTasks();
    return;
  }
  host_.log(kLogInfo, kSignInTag,
            u"SigninComplete is not executed yet hence waiting for the event..");
  grantCameAt_.store(std::chrono::steady_clock::now().time_since_epoch().count());
  isGrantWaiting_.store(true);
  // Looked at again: a "SignInComplete" that came in between found no grant remembered.
  if (flags_.isSignInCompleteReceived.load()) runTasksOfEarlyGrant();
}

std::shared_ptr<OOBE_Event_t> PanelSession::createSignInCompleteEvent() {
  {
    MutexLock lock(mutex_);
    if (signInCompleteEvent_) return signInCompleteEvent_;
  }
  // Created outside the lock: a failure logs through the host.
  std::shared_ptr<OOBE_Event_t> created(CreateEvnt(), [](OOBE_Event_t* event) {
    // A shared_ptr built from a null pointer with a custom deleter still calls that deleter, hence
    // the check.
    if (event != nullptr) DestroyEvent(event);
  });
  if (!created) return nullptr;
  MutexLock lock(mutex_);
  // Another thread may have stored its event while the lock was open. The first one stays, so all
  // callers share it, and the surplus one is freed after the lock is released.
  if (!signInCompleteEvent_) signInCompleteEvent_ = std::move(created);
  return signInCompleteEvent_;
}

std::shared_ptr<OOBE_Event_t> PanelSession::signInCompleteEvent() const {
  MutexLock lock(mutex_);
  return signInCompleteEvent_;
}

void PanelSession::destroySignInCompleteEvent() {
  std::shared_ptr<OOBE_Event_t> dropped;
  MutexLock lock(mutex_);
  dropped.swap(signInCompleteEvent_);
  // `dropped` goes after the lock, so the last share is freed outside it.
}

}  // namespace filespanel
