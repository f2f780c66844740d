// ErrorList: the list of a cloud's sync errors, shown as the container's floating list alert,
// and what the user's clicks in it do — an item opens the file's folder or the storage page, the
// help link opens customer support — and the click on the "no network" alert, which checks the
// network again. With no error to list it shows the "no network" alert when the machine is
// offline, or the page that explains the cloud's state.
//
// Holds no state of its own; shared between handler threads.
#pragma once

#include <string>

#include "cloud/cloud_model.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "session/container_notifications.h"
#include "session/panel_session.h"
#include "sync/cloud_sync_state.h"
#include "sync/job_lifecycle.h"
#include "view/no_network_scrim.h"
#include "view/tray_and_icon.h"
#include "view/view_records.h"

namespace filespanel {

class ErrorList {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    const PanelLocalization& localization;
    CloudModel& clouds;
    CloudSyncStates& states;
    ViewRecords& viewRecords;
    NoNetworkScrim& scrim;
    TrayAndIcon& tray;
    PanelSession& session;
    JobLifecycle& lifecycle;
    ContainerNotifications& notifications;
  };
  explicit ErrorList(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);

  void showErrorList(const std::u16string& cloudId);

 private:
  HandlerResult onErrorItemClicked(HandlerResult result, const std::u16string& data);
  HandlerResult onGetHelpClicked(HandlerResult result);
  HandlerResult onNoInternetScrimClick(HandlerResult result);
  // Nothing to list: the "no network" alert when offline, else the page about the cloud's state.
  void showNothingToList(const std::u16string& cloudId);
  std::u16string text(TextKey key) const { return p_.localization.text(key); }

  Collaborators p_;
};

}  // namespace filespanel
