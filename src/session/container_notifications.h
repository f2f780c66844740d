// ContainerNotifications: what the host container tells the panel about its surroundings — the
// user's feature data, the panel shown or hidden, the container's menu and the chosen item, the
// tray clicks, the questions about the sync folder and the preference page — and the two storage
// links (upgrade and manage) the panel's screens offer. Each handler parses, then calls the
// feature that acts. Holds no state of its own; shared between handler threads.
#pragma once

#include <memory>

#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "session/panel_session.h"
#include "session/recent_file_lists.h"
#include "session/sign_in_task_runner.h"
#include "sync/cloud_sync_state.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"
#include "view/tray_and_icon.h"
#include "view/ui_channel.h"
#include "view/view_records.h"
#include "view/view_settler.h"

namespace filespanel {

class ContainerNotifications {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    UiChannel& ui;
    const PanelLocalization& localization;
    CloudModel& clouds;
    CloudSyncStates& states;
    PanelPreferences& preferences;
    SyncJobRecords& jobs;
    SyncLinks& syncPorts;
    JobLifecycle& lifecycle;
    ViewSettler& view;
    TrayAndIcon& tray;
    ViewRecords& viewRecords;
    PanelSession& session;
    SignInTaskRunner& signIn;
  };
  explicit ContainerNotifications(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);
  void bindRecentFiles(std::shared_ptr<RecentFileLists> lists) { recent_.bind(std::move(lists)); }
  void bindScreens(std::shared_ptr<PanelScreens> screens) { screens_.bind(std::move(screens)); }

  // The container's page for more storage, or the localized one when none is configured.
  void upgradeStorage();
  void manageStorage();

 private:
  HandlerResult onShowView(HandlerResult result, const std::u16string& data);
  HandlerResult onGetMenuList(HandlerResult result);
  HandlerResult onMenuItemClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onUserContextData(HandlerResult result, const std::u16string& data);
  HandlerResult onPanelsApsData(HandlerResult result);
  HandlerResult onTrayNotificationClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onShowTabClicked(HandlerResult result);
  HandlerResult onFileOperationClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onCanOpenFolder(HandlerResult result);
  HandlerResult onOpenFolder(HandlerResult result);
  HandlerResult onPreferencesMetadata(HandlerResult result);
  // Applies one feature entry of the user's context data.
  void applyFeatureEntry(const std::u16string& id, const std::u16string& state,
                         const std::u16string& data);
  std::u16string activeCloudId();

  Collaborators p_;
  PortSlot<RecentFileLists> recent_;
  PortSlot<PanelScreens> screens_;
};

}  // namespace filespanel
