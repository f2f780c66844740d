// PanelSession: the panel's session with its host and the sync engine — sign-out and shutdown,
// the end of sign-in and the wait for it, the engine's process coming and going, the container
// freezing the panel, and registering with the engine again. It answers the container's
// questions about the panel and tells the other features whether the panel is operational.
//
// It owns the session flags. Shared between handler threads: the flags are atomics, the sign-in
// event is guarded by mutex_, and no lock is held while it sends or waits.
#pragma once

#include <atomic>
#include <memory>

#include "cloud/cloud_model.h"
#include "foundation/mutex.h"
#include "foundation/oobe_events.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "session/move_holds.h"
#include "session/session_records.h"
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
  void bindRecords(std::shared_ptr<SessionRecords> records) { records_.bind(std::move(records)); }
  void bindFolders(std::shared_ptr<UserFolders> folders) { folders_.bind(std::move(folders)); }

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
  // What the sign-in and the container's configuration decide; the later handlers set them.
  void setSignedIn(bool signedIn) { flags_.isSignedIn.store(signedIn); }
  void setDriftwellLaunched(bool launched) { flags_.isDriftwellLaunched.store(launched); }
  void setPanelFrozen(bool frozen) { flags_.isPanelFrozen.store(frozen); }
  void setPanelMasked(bool masked) { flags_.isPanelMasked.store(masked); }
  void setTYEPEnabled(bool enabled) { flags_.isTYEPEnabled.store(enabled); }
  void setFilesPanelEnabled(bool enabled) { flags_.isFilesPanelEnabled.store(enabled); }
  void setCanSelfUpdate(bool can) { flags_.canSelfUpdate.store(can); }
  // What "canSelfUpdate" answers: the flag, and no folder move proposed or running.
  bool canSelfUpdate() const { return flags_.canSelfUpdate.load() && !moveHolds_.held(); }
  // A folder move, from its proposal until its jobs are back, holds these.
  MoveHolds& moveHolds() { return moveHolds_; }
  void setPanelHidden(bool hidden) { flags_.isPanelHidden.store(hidden); }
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
  PortSlot<SessionRecords> records_;
  SessionFlags flags_;
  MoveHolds moveHolds_;
  // A first grant came before "SignInComplete"; when it came.
  std::atomic<bool> isGrantWaiting_{false};
  std::atomic<int64_t> grantCameAt_{0};

  mutable Mutex mutex_;
  std::shared_ptr<OOBE_Event_t> signInCompleteEvent_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
