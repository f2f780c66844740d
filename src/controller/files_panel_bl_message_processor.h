// FilesPanelBLMessageProcessor: the panel controller, the one object that receives every message
// delivered to the plug-in and owns every other object of the system.
//
// It owns the collaborators and routes each message to the handler group that deals with it; the
// groups live in their own files (driftwell_notifications.cpp, session_lifecycle.cpp, ...).
// Shared between handler threads. How its state is guarded: the flags are atomics (PanelFlags);
// each shared map or record lives in an object that guards itself with a leaf mutex that is never
// held while calling the host (CloudSyncStates, CloudModel, PanelPreferences, session_); the
// status intake and the file-operation ledger use their named locks. No handler holds a lock
// while it sends, so a host that re-enters processMessage from inside a send cannot deadlock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloud/cloud_model.h"
#include "controller/panel_flags.h"
#include "controller/panel_preferences.h"
#include "controller/sync_link_ports.h"
#include "controller/view_records.h"
#include "foundation/mutex.h"
#include "foundation/oobe_events.h"
#include "foundation/xml_parser.h"
#include "host/analytics_event.h"
#include "host/container_client.h"
#include "host/local_config_client.h"
#include "localization/panel_localization.h"
#include "plugin/command_center_sender.h"
#include "plugin/process_message_manager.h"
#include "store/file_sync_data_manager.h"
#include "sync/cloud_sync_state.h"
#include "sync/file_operation_ledger.h"
#include "sync/job_manager.h"
#include "sync/panel_locks.h"
#include "sync/state_manager.h"
#include "sync/status_intake.h"
#include "sync/status_processor.h"
#include "sync/sync_job_records.h"

namespace filespanel {

class ControllerCloudPorts;

class FilesPanelBLMessageProcessor : public ProcessMessageManager {
 public:
  // The view update that follows a processed status: engine state, status message, cloud id.
  using ViewStateUpdate =
      std::function<void(int32_t, const std::u16string&, const std::u16string&)>;
  // The tray notification for the local file operations of a completed batch.
  using FileOperationsNotification =
      std::function<void(const std::u16string&, const std::vector<FileOperation>&)>;

  FilesPanelBLMessageProcessor();
  ~FilesPanelBLMessageProcessor() override;

  int32_t initializeApplet(const char16_t* commandLine, const HostInterface* host) override;

  // Shared operations of the controller.
  bool sendToUI(const std::u16string& name, const std::u16string& data, bool asynchronous);
  void checkIsFilesPanelMaskedFromServiceConfig();
  bool isPanelUIHidden();
  bool isPanelActive();
  bool isPrivateCloudMode() const;
  bool isPublicCloudUsable() const;
  bool isPrivateCloudAvailable();
  void setErrorPin(bool shown);
  void sendAnalyticsEvent(const AnalyticsEvent& event);
  // The display name of the public cloud in the lists sent to the UI.
  std::u16string publicCloudName() const;
  // Puts every cloud's sync records back to their initial state and empties the status intake.
  void resetSyncBookkeeping();

  // Job operations (job_operations.cpp). A trigger names where a user's action came from
  // ("Files", "StatusBar", ...); an empty one marks the panel's own bookkeeping, which stores no
  // preference and sends no analytics event.
  bool startJobCreation(const std::u16string& cloudId, bool syncOn,
                        const std::u16string& requestId);
  void applyStoredSyncState(const std::u16string& cloudId);
  void destroyAllJobs(const std::u16string& cloudId);
  bool stopAllJobs(bool forget);
  void recreateJobs();
  bool turnSyncOn(bool isResume, const std::u16string& triggeredFrom, const std::u16string& cloudId,
                  bool openFolderAfterwards);
  void turnSyncOff(bool isPause, const std::u16string& triggeredFrom, const std::u16string& cloudId,
                   bool forgetJob);
  void requestQuota(const std::u16string& cloudId);
  void refreshQuota(bool askPreferences, const std::u16string& cloudId);
  void syncErrorDialogAction(const std::u16string& cloudId, const std::u16string& reason,
                             const std::u16string& errorType, const std::u16string& action);
  // Tells the UI when the cloud is the active one, keeps the value and stores it.
  void setSyncPreference(const std::u16string& cloudId, const std::u16string& value);
  // The requests the controller builds itself (no job header, no authorization wait).
  void registerObserver();
  void destroyObserver();
  void requestEnginePreferences();
  void sendEnginePreferences();

  // View state and view updates (view_updates.cpp).
  bool updateViewState(int32_t driftwellState, const std::u16string& message,
                       const std::u16string& cloudId);
  void updateView(const std::u16string& cloudId);
  bool updateQuotaString(const std::u16string& cloudId);
  // True when the network is down and the no-network scrim was raised.
  bool checkNetwork();
  // Tray notifications, dropped (with a log line) while the user has them switched off.
  void showPanelTrayNotification(TrayNotificationData record);
  ViewRecords& viewRecords() { return viewRecords_; }

  // Registers the observer again and rebuilds the jobs; only while the panel is operational.
  void reconnectToDriftwell();
  // Opens the cloud's sync folder, or shows `path` inside it.
  void openFolder(const std::u16string& cloudId, const std::u16string& path);
  void launchWebsite(const std::u16string& cloudId, const std::u16string& action);
  // The bucket id the engine's authorization grant named (emptied at sign-out).
  std::u16string userBucketId() const;

  JobManager& jobManager() { return jobManager_; }
  SyncJobRecords& jobs() { return jobs_; }
  // The subsystems behind the ports are bound here; until then UnboundSyncLinkPorts answers.
  void setSyncLinkPorts(std::shared_ptr<SyncLinkPorts> ports);
  std::shared_ptr<SyncLinkPorts> syncLinkPorts() const;
  int32_t remotePathConflictRetries() const { return remotePathConflictRetries_.load(); }

  // Where the view subsystem plugs in; until it does, a processed status updates only the model.
  void setViewStateUpdate(ViewStateUpdate update);
  void setFileOperationsNotification(FileOperationsNotification notification);

  PanelFlags& flags() { return flags_; }
  CloudSyncStates& syncStates() { return syncStates_; }
  CloudModel& cloudModel() { return *cloudModel_; }
  PanelPreferences& preferences() { return preferences_; }
  PanelLocks& locks() { return locks_; }
  FileOperationLedger& fileOperations() { return fileOperations_; }
  StateManager& stateManager() { return stateManager_; }
  StatusIntake& statusIntake() { return statusIntake_; }
  StatusProcessor& statusProcessor() { return statusProcessor_; }
  // The event the authorization handler waits on until sign-in completes. Whoever waits holds a
  // share of it, so destroying it (at sign-out) only drops the controller's handle and never
  // frees an event under a waiting thread. Create answers the existing event when there is one,
  // and null when none can be created.
  std::shared_ptr<OOBE_Event_t> createSignInCompleteEvent();
  std::shared_ptr<OOBE_Event_t> signInCompleteEvent() const;
  void destroySignInCompleteEvent();

  std::set<std::u16string> uiInstances() const;
  std::u16string observerId() const;

  // The local store; null before initialization, unready when filesync.db could not be opened.
  FileSyncDataManager* fileSyncDataManager() const { return fileSyncDataManager_.get(); }
  // The two container clients exist from initialization on (null before).
  ContainerClient* containerClient() const { return containerClient_.get(); }
  ContainerClient* nativeContainerClient() const { return nativeContainerClient_.get(); }
  PanelLocalization& localization() { return localization_; }
  std::u16string text(TextKey id) const { return localization_.text(id); }
  // Created and loaded on first use; lives as long as the controller.
  LocalConfigClient& localConfigClient();

  const CommandCenterSender* commandSender() const { return commandSender_.get(); }
  const CommandCenterSender* trayNotificationSender() const {
    return trayNotificationSender_.get();
  }

 private:
  void registerHandlers();

  // Handler groups (each defined in the file of its group).
  HandlerResult onSignedOut(HandlerResult result, const Message& message);
  HandlerResult onShuttingDown(HandlerResult result, const Message& message);
  HandlerResult onDriftwellTerminated(HandlerResult result, const std::u16string& data);
  HandlerResult onCanSelfUpdate(HandlerResult result, const std::u16string& data);
  HandlerResult onIsPrivateCloudAvailable(HandlerResult result, const std::u16string& data);
  HandlerResult onFolderMoveDeclined(HandlerResult result, const std::u16string& data);
  HandlerResult onErrorCustomerSupportClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onJobStatus(HandlerResult result, const std::u16string& data);
  // The sync engine's answers and notifications (driftwell_responses.cpp).
  HandlerResult onJobStatusResponse(HandlerResult result, const std::u16string& data);
  HandlerResult onQuota(HandlerResult result, const std::u16string& data);
  HandlerResult onProgress(HandlerResult result, const std::u16string& data);
  HandlerResult onEnginePreferences(HandlerResult result, const std::u16string& data);
  HandlerResult onEnginePreferencesSaved(HandlerResult result, const std::u16string& data);
  HandlerResult onEnableDisable(HandlerResult result, const std::u16string& data);
  HandlerResult onJobCreated(HandlerResult result, const std::u16string& data);
  HandlerResult onJobDestroyed(HandlerResult result, const std::u16string& data);
  HandlerResult onJobRestarted(HandlerResult result, const std::u16string& data);
  HandlerResult onObserverCreated(HandlerResult result, const std::u16string& data);
  HandlerResult onUrl(HandlerResult result, const std::u16string& data);
  HandlerResult onPath(HandlerResult result, const std::u16string& data);
  HandlerResult onMenuSelected(HandlerResult result, const std::u16string& data);
  HandlerResult onAuthGranted(HandlerResult result, const std::u16string& data);
  HandlerResult onAuthWithdrawn(HandlerResult result, const std::u16string& data);
  HandlerResult onPing(HandlerResult result, const std::u16string& data);
  // The engine's process and the container's hold on the panel (engine_lifecycle.cpp).
  HandlerResult onDriftwellLaunched(HandlerResult result, const std::u16string& data);
  HandlerResult onFreezePanel(HandlerResult result, const std::u16string& data);
  HandlerResult onUnFreezePanel(HandlerResult result, const std::u16string& data);
  HandlerResult onSignInComplete(HandlerResult result, const std::u16string& data);
  HandlerResult onStatusBarPauseSync(HandlerResult result, const std::u16string& data);
  HandlerResult onStatusBarResumeSync(HandlerResult result, const std::u16string& data);
  // Loads a job answer; one that is not XML is logged with `context` as its error context.
  bool parseJobAnswer(XMLParser& parser, const std::u16string& data, const char16_t* context);
  void sendUpdatePreferences(const std::u16string& cloudId, const std::u16string& sync);

  // What the steps of one UpdateViewState decide for its end.
  struct ViewStepResult {
    bool pin = false;
    int icon = 5;  // "normal"
    bool scrimShownHere = false;
    bool sendView = true;
  };
  bool runErrorSteps(int32_t driftwellState, const std::u16string& message,
                     const std::u16string& cloudId, std::u16string& doNotNotify,
                     ViewStepResult& steps);
  // False when the message does not parse: the view update ends there.
  bool runItemErrorSteps(const std::u16string& message, const std::u16string& cloudId,
                         std::u16string& doNotNotify, ViewStepResult& steps);
  void showCloudTrayNotification(const std::u16string& cloudId, const std::u16string& message);
  void changeNotificationIcon(int iconType);
  void hideStatusBar();
  void showStatusBar(int imageType, int actionType, const std::u16string& message,
                     const std::u16string& onActionMessage);
  void sendSyncActionEvent(const std::u16string& triggeredFrom, const std::u16string& action);
  void restoreMissingFolder(const std::u16string& cloudId);
  void restoreAfterCreationFailure(const std::u16string& cloudId);
  void showFolderCreationFailedFromJobManager(const std::u16string& cloudId);

  void runViewStateUpdate(int32_t state, const std::u16string& message,
                          const std::u16string& cloudId);
  void runFileOperationsNotification(const std::u16string& cloudId,
                                     const std::vector<FileOperation>& operations);

  PanelFlags flags_;
  PanelLocks locks_;
  PanelPreferences preferences_;
  CloudSyncStates syncStates_;
  FileOperationLedger fileOperations_;
  std::unique_ptr<ControllerCloudPorts> cloudPorts_;
  std::unique_ptr<CloudModel> cloudModel_;
  StateManager stateManager_;
  StatusProcessor statusProcessor_;
  StatusIntake statusIntake_;
  PanelLocalization localization_;
  SyncJobRecords jobs_;
  ViewRecords viewRecords_;
  JobManager jobManager_;
  // Create retries after "remote_path_conflict"; only a successful create resets it.
  std::atomic<int32_t> remotePathConflictRetries_{0};

  // Created by initializeApplet() before any handler can run.
  std::unique_ptr<CommandCenterSender> trayNotificationSender_;
  std::unique_ptr<CommandCenterSender> commandSender_;
  std::unique_ptr<ContainerClient> containerClient_;
  std::unique_ptr<ContainerClient> nativeContainerClient_;
  std::unique_ptr<FileSyncDataManager> fileSyncDataManager_;

  // Loading sends to the host, so it runs outside this lock; the first client stored wins.
  Mutex localConfigMutex_;
  std::unique_ptr<LocalConfigClient> localConfigClient_ GUARDED_BY(localConfigMutex_);

  // The per-session records that no subsystem object owns.
  struct Session {
    std::set<std::u16string> uiInstances;
    std::u16string observerId;
    std::u16string userBucketId;
    std::shared_ptr<OOBE_Event_t> signInCompleteEvent;
  };
  mutable Mutex sessionMutex_;
  Session session_ GUARDED_BY(sessionMutex_);

  mutable Mutex slotsMutex_;
  ViewStateUpdate viewStateUpdate_ GUARDED_BY(slotsMutex_);
  FileOperationsNotification fileOperationsNotification_ GUARDED_BY(slotsMutex_);
  std::shared_ptr<SyncLinkPorts> syncLinkPorts_ GUARDED_BY(slotsMutex_);
};

// The controller itself, for the subsystems that need more than the frame's view of it.
FilesPanelBLMessageProcessor& getController();

}  // namespace filespanel
