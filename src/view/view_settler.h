// ViewSettler: decides what a cloud's view state is after the engine's state (the overrides of a
// panel with nothing to offer, a sync switched off or paused, an enable on its way) and shows what
// follows from it: the status texts, the quota texts, the status bar, the scrim, the item errors
// and their tray notifications, the folder and proxy dialogs, the pin and icon, and the view sent
// to the panel UI when it changed.
//
// Shared between handler threads: its only state is the view's flags, atomics; the records and
// states guard themselves, and no lock is held while it sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/port_slot.h"
#include "foundation/xml_parser.h"
#include "host/host_links.h"
#include "host/notification_icon_record.h"
#include "localization/panel_localization.h"
#include "plugin/host_sender.h"
#include "preferences/panel_preferences.h"
#include "sync/cloud_sync_state.h"
#include "sync/status_fields.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"
#include "sync/view_updates.h"
#include "view/no_network_scrim.h"
#include "view/quota_texts.h"
#include "view/status_bar_presenter.h"
#include "view/tray_and_icon.h"
#include "view/ui_channel.h"
#include "view/view_flags.h"
#include "view/view_panel_state.h"
#include "view/view_records.h"
#include "view/view_sender.h"

namespace filespanel {

class ViewSettler {
 public:
  // What it shows through: the view's parts, its flags and records, and the panel's state.
  struct Parts {
    ViewFlags& flags;
    ViewRecords& records;
    PortSlot<ViewPanelState>& panel;
    TrayAndIcon& tray;
    StatusBarPresenter& statusBar;
    NoNetworkScrim& scrim;
    QuotaTexts& quotaTexts;
    ViewSender& sender;
  };
  // All of them must outlive it.
  ViewSettler(HostSender& host, HostLinks& links, UiChannel& ui,
              const PanelLocalization& localization, CloudModel& clouds, CloudSyncStates& states,
              PanelPreferences& preferences, SyncJobRecords& jobs, SyncLinks& syncPorts,
              Parts parts);

  // Settles the cloud's view state (the active cloud's for an empty id) after the engine's state;
  // `status` is what was read from the engine's message (empty when there was none). False when
  // the update ended early (item errors asked of a message that did not parse).
  // `readings`, when given, are the cloud's sync preference and the active cloud as the status's
  // processing has just read them; else they are read here.
  bool settleViewState(int32_t driftwellState, const StatusFields& status,
                       const std::u16string& cloudId, const StatusReadings* readings = nullptr);
  // The engine's process ended: the active cloud, if it syncs, shows that its files are not
  // being synced until the engine is back and reports again.
  void showEngineStopped();
  // What a frozen panel shows: no pin, the normal icon, no status bar.
  void showFrozen();
  // At sign-out: the pin, the limit notifications and the storage warning count as not shown.
  void forgetSignedInUser();

 private:
  // What settling one view state decides for its end.
  struct ViewOutcome {
    bool pin = false;
    NotificationIcon icon = kIconNormal;
    bool scrimShownHere = false;
    bool sendView = true;
    // The status was an answer, not news: no tray notification goes out for it.
    bool doNotNotify = false;
  };
  // The view state after the overrides that win over the engine's state; logs a change.
  uint32_t applyViewStateOverrides(const std::u16string& cloudId, const std::u16string& preference);
  // `activeCloudId` is the settle's reading of it; `active` is the settle's answer whether the
  // panel is active, once asked (panelActive).
  bool settleSyncError(int32_t driftwellState, XMLParser* parsed, const std::u16string& cloudId,
                       const std::u16string& activeCloudId, std::optional<bool>& active,
                       ViewOutcome& outcome);
  // Whether the panel is active, asked of the container only the first time for one settle.
  bool panelActive(std::optional<bool>& asked);
  // Whatever the engine reports but offline, a scrim still up is taken down once the network
  // check answers online.
  void lowerScrimIfBackOnline(int32_t driftwellState, std::optional<bool>& active);
  // False when the message did not parse (`parsed` is null): the view update ends there.
  bool collectItemErrors(XMLParser* parsed, const std::u16string& cloudId, ViewOutcome& outcome);
  // The tray's one line for `count` item errors; `fileName` names the one when there is one.
  std::u16string itemErrorSummary(long count, const std::u16string& fileName) const;
  std::u16string text(TextKey key) const { return localization_.text(key); }

  HostSender& host_;
  HostLinks& links_;
  UiChannel& ui_;
  const PanelLocalization& localization_;
  CloudModel& clouds_;
  CloudSyncStates& states_;
  PanelPreferences& preferences_;
  SyncJobRecords& jobs_;
  SyncLinks& syncPorts_;
  ViewFlags& flags_;
  ViewRecords& records_;
  PortSlot<ViewPanelState>& panel_;
  TrayAndIcon& tray_;
  StatusBarPresenter& statusBar_;
  NoNetworkScrim& scrim_;
  QuotaTexts& quotaTexts_;
  ViewSender& sender_;
};

}  // namespace filespanel
