// UiRequests: the panel UI's own requests — its start-up ("Init", answered with the fixed texts
// of its screens and everything it must show again), its end ("OnUIQuit"), the buttons and links
// of the panel, the home panel's open-folder request, the choose-cloud dialog's result and the
// reload button of the cloud error screen.
//
// Shared between handler threads: its one flag is an atomic; the records it reads and writes
// belong to the features it calls, which guard them. The choose-cloud result and the reload block
// their thread while they wait for the engine's answers.
#pragma once

#include <atomic>
#include <memory>

#include "cloud/active_cloud_requests.h"
#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "panelui/error_dialogs.h"
#include "panelui/global_error_screen.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "preferences/preference_storage.h"
#include "session/container_notifications.h"
#include "session/panel_screens.h"
#include "session/panel_session.h"
#include "sync/cloud_sync_state.h"
#include "sync/engine_answers.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_job_records.h"
#include "view/status_bar_presenter.h"
#include "view/tray_and_icon.h"
#include "view/ui_channel.h"
#include "view/view_records.h"
#include "view/view_sender.h"

namespace filespanel {

class UiRequests {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    UiChannel& ui;
    const PanelLocalization& localization;
    CloudModel& clouds;
    PanelPreferences& preferences;
    PreferenceStorage& preferenceStorage;
    CloudSyncStates& syncStates;
    SyncJobRecords& jobs;
    JobLifecycle& lifecycle;
    EngineAnswers& engine;
    ViewSender& view;
    ViewRecords& viewRecords;
    TrayAndIcon& tray;
    StatusBarPresenter& statusBar;
    PanelSession& session;
    ContainerNotifications& notifications;
    ActiveCloudRequests& activeCloud;
    ErrorDialogs& dialogs;
    GlobalErrorScreen& globalError;
  };
  explicit UiRequests(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);
  // The error list is shown by the error-list feature.
  void bindScreens(std::shared_ptr<PanelScreens> screens) { screens_.bind(std::move(screens)); }

  // The data of "INIT": the fixed texts of the UI's screens and the panel's current choices.
  std::u16string initData();
  bool hasUIQuit() const { return hasUIQuit_.load(); }

 private:
  HandlerResult onInit(HandlerResult result, const std::u16string& data);
  HandlerResult onUIQuit(HandlerResult result, const std::u16string& data);
  HandlerResult onMessageFromUI(HandlerResult result, const std::u16string& data);
  HandlerResult onOpenFolderForCloud(HandlerResult result, const std::u16string& data);
  HandlerResult onUpdateCloudsInfo(HandlerResult result, const std::u16string& data);
  HandlerResult onErrorScreenReload(HandlerResult result, const std::u16string& data);
  // False when `data` does not parse.
  bool updateCloudsInfo(const std::u16string& data);
  void runCloudAction(const std::u16string& action, const std::u16string& cloudId);
  std::u16string combinedSyncPreference();

  Collaborators p_;
  PortSlot<PanelScreens> screens_;
  // The UI went away at least once since the last "INIT" was built.
  std::atomic<bool> hasUIQuit_{false};
};

}  // namespace filespanel
