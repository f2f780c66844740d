// The adapters that bind the active-cloud requests' ports: the panel's state and the way back to
// the requester (the session, the job lifecycle and the command centre), and the cloud-switch
// notification (the stored tray switch, the localized texts and the view's tray operation).
#pragma once

#include "cloud/active_cloud_context.h"
#include "cloud/cloud_switch_notices.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "preferences/preference_storage.h"
#include "session/panel_session.h"
#include "sync/job_lifecycle.h"
#include "view/tray_and_icon.h"

namespace filespanel {

class ActiveCloudContextAdapter : public ActiveCloudContext {
 public:
  ActiveCloudContextAdapter(PanelSession& session, JobLifecycle& lifecycle, HostLinks& links)
      : session_(session), lifecycle_(lifecycle), links_(links) {}

  bool isSignedIn() override { return session_.isSignedIn(); }
  bool isWaitingForUpdateActiveCloudCompleted() override {
    return lifecycle_.flags().isWaitingForUpdateActiveCloudCompleted.load();
  }
  void answerRequester(const std::u16string& name, const std::u16string& data,
                       const std::u16string& targetId,
                       const std::u16string& targetVersion) override {
    links_.commandSender().sendCommand(name, data, targetId, targetVersion, u"");
  }

 private:
  PanelSession& session_;
  JobLifecycle& lifecycle_;
  HostLinks& links_;
};

class CloudSwitchNoticesAdapter : public CloudSwitchNotices {
 public:
  CloudSwitchNoticesAdapter(PreferenceStorage& storage, const PanelLocalization& localization,
                            TrayAndIcon& tray)
      : storage_(storage), localization_(localization), tray_(tray) {}

  bool isTrayNotificationEnabled() override { return storage_.isTrayNotificationEnabled(); }
  CloudSwitchTexts cloudSwitchTexts() override {
    return {localization_.text(TextKey::CloudSwitchTitle),
            localization_.text(TextKey::CloudSwitchSuccess)};
  }
  void showTrayNotification(TrayNotificationData record) override {
    tray_.showPanelTrayNotification(std::move(record));
  }

 private:
  PreferenceStorage& storage_;
  const PanelLocalization& localization_;
  TrayAndIcon& tray_;
};

}  // namespace filespanel
