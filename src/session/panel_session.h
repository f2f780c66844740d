// PanelSession: the panel's session with its host and the sync engine — sign-out and shutdown,
// the end of sign-in and the wait for it, the engine's process coming and going, the container
// freezing the panel, and registering with the engine again. It answers the container's
// questions about the panel and tells the other features whether the panel is operational.
//
// It owns the session flags, and tells the features that keep records (its listeners) when the
// user signs in or out, when it registers with the engine again and when the host shuts down.
// Shared between handler threads: the flags are atomics, the sign-in event is guarded by mutex_,
// the listeners by listenersMutex_, and no lock is held while it sends, waits or tells listeners.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "cloud/cloud_model.h"
#include "foundation/mutex.h"
#include "foundation/oobe_events.h"
#include "foundation/port_slot.h"
#include "foundation/session_listener.h"
#include "host/host_links.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "session/move_holds.h"
#include "session/sign_in_tasks.h"
#include "session/user_folders.h"
#include "sync/engine_answers.h"
#include "sync/job_lifecycle.h"
#include "sync/sign_in_progress.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"
#include "view/status_bar_presenter.h"
#include "view/view_panel_state.h"
#include "view/view_settler.h"

namespace filespanel {

// The session flags; other features read them through PanelSession's questions.
struct SessionFlags {
  std::atomic<bool> isSignedIn{false};
  std::atomic<bool> isDriftwellLaunched{false};
  std::atomic<bool> isPanelFrozen{false};
  std::atomic<bool> isPanelMasked{false};
  std::atomic<bool> isPanelHidden{false};
  std::atomic<bool> isTYEPEnabled{false};
  std::atomic<bool> isFilesPanelEnabled{true};
  std::atomic<bool> isShuttingDown{false};
  // The container may update the applications; the folder picker holds it back while it is open
  // (a folder move holds it back through the session's MoveHolds).
  std::atomic<bool> canSelfUpdate{true};
  std::atomic<bool> isSignInCompleteReceived{false};
  // The first authorization grant of the sign-in has been handled.
  std::atomic<bool> isAuthGrantProcessed{false};
};

class PanelSession : public ViewPanelState, public SignInProgress {
 public:
  PanelSession(HostSender& host, HostLinks& links, CloudModel& clouds, SyncJobRecords& jobs,
               SyncLinks& syncPorts, JobLifecycle& lifecycle, EngineAnswers& engine,
               ViewSettler& view, StatusBarPresenter& statusBar, UiChannel& ui);

  void registerMessages(HandlerTable& table);
  void bindSignInTasks(std::shared_ptr<SignInTasks> tasks) { signInTasks_.bind(std::move(tasks)); }
  void bindFolders(std::shared_ptr<UserFolders> folders) { folders_.bind(std::move(folders)); }
  // Listeners are told of each turn in the order they joined; a listener stays until it is
  // removed, so it must outlive the session or leave first.
  void addListener(SessionListener& listener);
  void removeListener(SessionListener& listener);

  // Asks the container whether the panel is masked by the service configuration.
  void checkIsFilesPanelMaskedFromServiceConfig();
  // Asks the container about this panel and the assets panel; hidden when either is.
  bool isPanelUIHidden();
  bool isPrivateCloudMode() const;
  bool isPublicCloudUsable() const;
  bool isPrivateCloudAvailable();
  // Registers the observer again and rebuilds the jobs; only while the panel is operational.
  void reconnectToDriftwell();

  // ViewPanelState.
  bool isSignedIn() override { return flags_.isSignedIn.load(); }
  bool isPanelActive() override;
  bool isPanelFrozen() override { return flags_.isPanelFrozen.load(); }
  bool isPanelMasked() override { return flags_.isPanelMasked.load(); }
  bool isTYEPEnabled() override { return flags_.isTYEPEnabled.load(); }
  bool isFilesPanelEnabled() override { return flags_.isFilesPanelEnabled.load(); }

  // SignInProgress: the sign-in tasks run once both the first grant of a sign-in and the end of
  // sign-in have come, on the thread of whichever came second; neither waits for the other, so no
  // delivery thread is held. A grant before the end of sign-in is remembered (across a sign-out in
  // between, as one grant) until "SignInComplete" comes.
  void authorizationGranted() override;

  // The event the first grant waits on until sign-in completes. Whoever waits holds a share of
  // it, so destroying it (at sign-out) only drops the session's handle and never frees an event
  // under a waiting thread. Create answers the existing event when there is one, and null when
  // none can be created.
  std::shared_ptr<OOBE_Event_t> createSignInCompleteEvent();
  std::shared_ptr<OOBE_Event_t> signInCompleteEvent() const;
  void destroySignInCompleteEvent();

  const SessionFlags& flags() const { return flags_; }

  // What happened, each setting the flags it means. The message handlers of the session use the
  // same operations for the parts of their work that are flags.
  // The sign-in tasks have readied the user: every listener prepares its records for the clouds of
  // the list, and only then does the user count as signed in.
  void userSignedIn();
  // The engine's process started or ended.
  void engineLaunched() { flags_.isDriftwellLaunched.store(true); }
  void engineTerminated() { flags_.isDriftwellLaunched.store(false); }
  // The container froze the panel, or let it go again.
  void panelFrozen() { flags_.isPanelFrozen.store(true); }
  void panelUnfrozen() { flags_.isPanelFrozen.store(false); }
  // The container answered whether the service configuration masks the panel.
  void panelMaskAnswered(bool masked) { flags_.isPanelMasked.store(masked); }
  // The container answered whether this panel or the assets panel is hidden.
  void panelVisibilityAnswered(bool hidden) { flags_.isPanelHidden.store(hidden); }
  // The user's context data reported the state of the Files panel or the private-cloud feature.
  void filesPanelFeatureReported(bool enabled) { flags_.isFilesPanelEnabled.store(enabled); }
  void privateCloudFeatureReported(bool enabled) { flags_.isTYEPEnabled.store(enabled); }
  // The folder picker is open from the preference page until its answer comes; the applications
  // may not update meanwhile.
  void folderPickerOpened() { flags_.canSelfUpdate.store(false); }
  void folderPickerClosed() { flags_.canSelfUpdate.store(true); }
  // What "canSelfUpdate" answers: the flag, and no folder move proposed or running.
  bool canSelfUpdate() const { return flags_.canSelfUpdate.load() && !moveHolds_.held(); }
  // A folder move, from its proposal until its jobs are back, holds these.
  MoveHolds& moveHolds() { return moveHolds_; }
  // Sign-in has completed: whoever waits for it goes on.
  void markSignInComplete();

 private:
  HandlerResult onSigningOut(HandlerResult result);
  HandlerResult onSignedOut(HandlerResult result);
  HandlerResult onShuttingDown(HandlerResult result);
  HandlerResult onSignInComplete(HandlerResult result);
  HandlerResult onDriftwellLaunched(HandlerResult result);
  HandlerResult onFreezePanel(HandlerResult result);
  HandlerResult onUnFreezePanel(HandlerResult result);
  // Runs the sign-in tasks for a grant that came before the end of sign-in, if one is remembered.
  void runTasksOfEarlyGrant();
  void loadPreferencesIfSignedIn();
  // Tells every listener of a turn, in the order they joined, with no lock held.
  template <typename Turn>
  void tellListeners(Turn turn);

  HostSender& host_;
  CloudModel& clouds_;
  SyncJobRecords& jobs_;
  SyncLinks& syncPorts_;
  JobLifecycle& lifecycle_;
  EngineAnswers& engine_;
  ViewSettler& view_;
  StatusBarPresenter& statusBar_;
  UiChannel& ui_;
  PortSlot<SignInTasks> signInTasks_;
  PortSlot<UserFolders> folders_;
  SessionFlags flags_;
  MoveHolds moveHolds_;
  // A first grant came before "SignInComplete"; when it came.
  std::atomic<bool> isGrantWaiting_{false};
  std::atomic<int64_t> grantCameAt_{0};

  mutable Mutex mutex_;
  std::shared_ptr<OOBE_Event_t> signInCompleteEvent_ GUARDED_BY(mutex_);
  mutable Mutex listenersMutex_;
  std::vector<SessionListener*> listeners_ GUARDED_BY(listenersMutex_);
};

}  // namespace filespanel
