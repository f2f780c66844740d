// PreferencePage: the panel's page in the container's preferences window and the container's
// two file-sync requests. It builds the page with its localized texts and current values, sends
// it the values again when it is shown, and carries out the page's actions: sync on or off, the
// tray switch, the transfer speeds and the folder picker. The preferences themselves live in
// PanelPreferences and are kept by PreferenceStorage; sync is switched by the job lifecycle.
// Holds no state of its own; shared between handler threads.
#pragma once

#include <memory>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/payload_builder.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "localization/panel_localization.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "preferences/preference_storage.h"
#include "preferencespage/preference_page_session.h"
#include "sync/job_lifecycle.h"
#include "sync/sync_links.h"
#include "view/view_panel_state.h"

namespace filespanel {

// The trigger the page's sync switch names in the analytics event.
inline constexpr const char16_t* kTriggerPreferences = u"Preferences";
// Fixed wire text: the container reads "TurnFileSyncOn" answered with this spelling.
inline constexpr char16_t kStatusSucccess[] = u"Succcess";

class PreferencePage {
 public:
  struct Collaborators {
    HostSender& host;
    HostLinks& links;
    PanelLocalization& localization;
    CloudModel& clouds;
    PanelPreferences& preferences;
    PreferenceStorage& storage;
    SyncLinks& syncPorts;
    JobLifecycle& lifecycle;
  };
  explicit PreferencePage(const Collaborators& collaborators);

  void registerMessages(HandlerTable& table);
  void bindPanelState(std::shared_ptr<ViewPanelState> panel) { panel_.bind(std::move(panel)); }
  void bindSession(std::shared_ptr<PreferencePageSession> session) {
    session_.bind(std::move(session));
  }

  // The page's sync switch cannot be used: the panel is frozen or masked, it has no cloud to
  // offer, or the sign-in's first authorization grant has not been handled yet.
  bool isPrefsSyncControlDisabled();

 private:
  // The values both page messages carry for the active cloud.
  struct PageValues {
    std::u16string fileSyncOffDescText;
    std::u16string userPreferenceIsFileSyncOn;
    std::u16string syncLocation;
    std::u16string syncOnOffControlState;
  };
  PageValues pageValues();
  // The speeds as stored, each with the name the page shows for it: the page never shows a
  // stored value where it has a name.
  void addSpeeds(PayloadBuilder& page) const;
  std::u16string speedName(const std::u16string& value) const;
  // The stored value of a speed the page chose, by value or, from a page that sends what it
  // shows, by name.
  std::u16string speedValue(const std::u16string& chosen) const;
  bool isPrivateCloudMode();
  // An empty cloud id stands for the active cloud.
  std::u16string cloudOrActive(const std::u16string& cloudId);

  HandlerResult onCreatePrefsView(HandlerResult result);
  HandlerResult onShowingPreferences(HandlerResult result);
  HandlerResult onPrefMessage(HandlerResult result, const std::u16string& data);
  HandlerResult onTurnFileSyncOn(HandlerResult result, const std::u16string& data);
  HandlerResult onGetFileSyncPref(HandlerResult result, const std::u16string& data);
  void applyPageAction(const std::u16string& action, const std::u16string& value,
                       const std::u16string& cloudId);
  std::u16string text(TextKey key) const { return p_.localization.text(key); }

  Collaborators p_;
  PortSlot<ViewPanelState> panel_;
  PortSlot<PreferencePageSession> session_;
};

}  // namespace filespanel
