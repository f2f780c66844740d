// SignInTaskRunner: the tasks that bring a signed-in user's panel from "signed out" to "syncing",
// run once the engine has granted authorization and sign-in has completed — the user's profile,
// records and folders, the active cloud, the one-time migration of the sync preference, and the
// jobs — and the update that follows new user context data (the user's clouds and features).
// Holds no state of its own beyond its collaborators'; runs on the delivering thread and blocks
// it while the jobs' destroys are awaited.
#pragma once

#include <memory>

#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "preferences/preference_storage.h"
#include "session/panel_screens.h"
#include "session/panel_session.h"
#include "session/sign_in_tasks.h"
#include "session/user_folders.h"
#include "sync/engine_answers.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_links.h"
#include "view/tray_and_icon.h"
#include "view/view_sender.h"

namespace filespanel {

class SignInTaskRunner : public SignInTasks {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    CloudModel& clouds;
    PanelPreferences& preferences;
    PreferenceStorage& storage;
    FileSyncDataManager& store;
    SyncLinks& syncPorts;
    JobLifecycle& lifecycle;
    EngineAnswers& engine;
    ViewSender& view;
    TrayAndIcon& tray;
    PanelSession& session;
  };
  explicit SignInTaskRunner(const Collaborators& collaborators);

  void bindFolders(std::shared_ptr<UserFolders> folders) { folders_.bind(std::move(folders)); }
  void bindScreens(std::shared_ptr<PanelScreens> screens) { screens_.bind(std::move(screens)); }

  // SignInTasks.
  void runSignInTasks() override;
  // After new user context data: the clouds stored, the panel and the active cloud settled, and
  // a changed cloud list followed. Only for a signed-in user.
  void postUserContextData();

  PanelScreens& screens() { return *screens_.get(); }

 private:
  // The one-time move of the older release's file-sync switch into the stored sync statuses.
  void migrateSyncPreference();
  CloudNames cloudNames();
  bool publicCloudAllowed() const;
  bool privateCloudMode() const;

  Collaborators p_;
  PortSlot<UserFolders> folders_;
  PortSlot<PanelScreens> screens_;
};

}  // namespace filespanel
