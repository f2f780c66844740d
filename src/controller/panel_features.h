// PanelFeatures: the panel's object graph — the shared records, the feature objects and the
// adapters that bind their ports — built in dependency order and wired in one place (the
// constructor). The controller owns one graph for its whole life and reaches it only through
// connect() and registerMessages(); each adapter is handed the few objects it forwards to.
#pragma once

#include <memory>

#include "cloud/active_cloud_requests.h"
#include "cloud/cloud_model.h"
#include "controller/port_adapters.h"
#include "filesservice/files_service.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "panelui/error_dialogs.h"
#include "panelui/error_list.h"
#include "panelui/folder_moves.h"
#include "panelui/global_error_screen.h"
#include "panelui/no_network_retries.h"
#include "panelui/sync_error_dialog_sender.h"
#include "panelui/ui_requests.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "preferences/preference_storage.h"
#include "preferencespage/preference_page.h"
#include "session/container_notifications.h"
#include "session/panel_session.h"
#include "session/sign_in_task_runner.h"
#include "store/file_sync_data_manager.h"
#include "store/folder_links.h"
#include "store/folder_manager.h"
#include "sync/cloud_sync_state.h"
#include "sync/engine_answers.h"
#include "sync/file_events.h"
#include "sync/file_operation_ledger.h"
#include "sync/fsui_manager.h"
#include "sync/job_lifecycle.h"
#include "sync/known_clouds.h"
#include "sync/panel_locks.h"
#include "sync/state_manager.h"
#include "sync/status_intake.h"
#include "sync/status_processor.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"
#include "view/ui_channel.h"
#include "view/view_presenter.h"

namespace filespanel {

namespace testing {
struct PanelFeaturesProbe;
}  // namespace testing

class PanelFeatures {
 public:
  explicit PanelFeatures(HostSender& host);
  PanelFeatures(const PanelFeatures&) = delete;
  PanelFeatures& operator=(const PanelFeatures&) = delete;

  // Each feature registers the messages it handles, in the order the panel's peers are listed:
  // the container's and the UI's messages, then the sync engine's replies and notifications.
  void registerMessages(HandlerTable& table);
  // Runs at initialization, once the applet's identity is known: the host's clients, the
  // localized texts and the local store (unready before, and when filesync.db could not be
  // opened; then each record operation fails on its own), then the panel's masked state.
  void connect();

 private:
  // It reaches the records of ten features until the session's listeners replace it.
  // The tests' view of the graph, to bind stand-ins and read what the features hold.
  friend struct testing::PanelFeaturesProbe;

  HostSender& host;
  HostLinks links;
  PanelLocks locks;
  PanelPreferences preferences;
  CloudSyncStates syncStates;
  FileOperationLedger fileOperations;
  SyncJobRecords jobs;
  PanelLocalization localization;
  UiChannel ui;
  SyncLinks syncLinks;
  HostStoreAnalytics storeAnalytics;
  FileSyncDataManager store;
  FolderLinks folderLinks;
  FolderManager folderManager;

  // Holds a reference to the session, built after it; nothing asks the adapter before then.
  CloudModelAdapter cloudPorts;
  CloudModel clouds;
  PreferenceStorage preferenceStorage;
  StateManager stateManager;
  StatusProcessor statusProcessor;
  KnownClouds knownClouds;
  StatusIntake statusIntake;
  FSUIManager fsui;
  JobLifecycle lifecycle;
  EngineAnswers engine;
  ViewPresenter view;
  PanelSession session;
  SignInTaskRunner signIn;
  ContainerNotifications notifications;
  ActiveCloudRequests activeCloud;
  PreferencePage preferencePage;
  FileEvents fileEvents;
  FilesService filesService;
  ErrorList errorList;
  SyncErrorDialogSender errorDialogSender;
  FolderMoves folderMoves;
  ErrorDialogs errorDialogs;
  GlobalErrorScreen globalError;
  NoNetworkRetries noNetwork;
  UiRequests uiRequests;
};

}  // namespace filespanel
