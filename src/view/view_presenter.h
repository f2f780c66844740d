// ViewPresenter: what the user sees of a cloud's sync, in the panel and around it. Settling a
// cloud's view state drives its parts, each of its own class: the status bar (StatusBarPresenter),
// the icon, tray notifications and error pin (TrayAndIcon), the no-network scrim (NoNetworkScrim)
// and the view sent to the panel UI when what it shows has changed (ViewSender); the folder and
// proxy dialogs it asks for itself.
//
// It owns the flags of what is shown and the records of what was last sent. Shared between
// handler threads: the flags are atomics, the records guard themselves, the quota texts are built
// under their named lock, and no lock is held while it sends.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/named_lock.h"
#include "foundation/port_slot.h"
#include "host/alert_records.h"
#include "host/host_links.h"
#include "host/notification_icon_record.h"
#include "host/status_bar_record.h"
#include "localization/panel_localization.h"
#include "plugin/host_sender.h"
#include "plugin/tray_notification_record.h"
#include "preferences/panel_preferences.h"
#include "sync/cloud_sync_state.h"
#include "sync/status_fields.h"
#include "sync/sync_job_records.h"
#include "sync/sync_links.h"
#include "sync/view_updates.h"
#include "view/no_network_scrim.h"
#include "view/status_bar_presenter.h"
#include "view/tray_and_icon.h"
#include "view/ui_channel.h"
#include "view/view_flags.h"
#include "view/view_panel_state.h"
#include "view/view_records.h"
#include "view/view_sender.h"

namespace filespanel {

class ViewPresenter : public ViewUpdates {
 public:
  ViewPresenter(HostSender& host, HostLinks& links, UiChannel& ui,
                const PanelLocalization& localization, CloudModel& clouds, CloudSyncStates& states,
                PanelPreferences& preferences, SyncJobRecords& jobs, SyncLinks& syncPorts,
                NamedLock& quotaTextsLock);

  void bindPanelState(std::shared_ptr<ViewPanelState> state) { panel_.bind(std::move(state)); }

  // ViewUpdates.
  void updateViewState(int32_t driftwellState, const StatusFields& status,
                       const std::u16string& cloudId) override;
  void updateQuotaTexts(const std::u16string& cloudId) override { updateQuotaString(cloudId); }
  void refreshView(const std::u16string& cloudId) override;
  void hideStatusBar() override;
  void showSyncProgress(const std::u16string& cloudId, const SyncProgressTexts& progress) override;
  void showPausedByUser() override;
  void showResumedByUser() override;

  // False when the view update ended early (item errors asked of a message that did not parse).
  bool settleViewState(int32_t driftwellState, const StatusFields& status,
                       const std::u16string& cloudId);
  // False when the active cloud is not the public one, whose quota is shown.
  bool updateQuotaString(const std::u16string& cloudId);
  // The engine's process ended: the active cloud, if it syncs, shows that its files are not
  // being synced until the engine is back and reports again.
  void showEngineStopped();
  // True when the network is down and the no-network scrim was raised.
  bool checkNetwork();
  // The core's answer whether the machine is online.
  bool isOnline();
  // Raises the no-network scrim (alert and offline icon) when the machine is offline, or lowers
  // the flag when it is online; the alert's click comes back as `onActionMessage`. True when
  // raised. Whether the panel is operational is the caller's question.
  bool raiseScrimIfOffline(const std::u16string& onActionMessage);
  // The container's "no network" alert, modal with the warning icon.
  static AlertData noNetworkAlert(const std::u16string& onActionMessage);
  void setErrorPin(bool shown);
  // A UI that starts while the pin is shown gets it again, with the error icon.
  void reshowErrorPin();
  void changeNotificationIcon(NotificationIcon icon);
  void showStatusBar(StatusBarImage image, StatusBarAction action, const std::u16string& message,
                     const std::u16string& onActionMessage);
  // Dropped (with a log line) while the user has tray notifications switched off.
  void showPanelTrayNotification(TrayNotificationData record);
  // What a frozen panel shows: no pin, the normal icon, no status bar.
  void showFrozen();
  // At sign-out: the pin, the limit notifications and the storage warning count as not shown.
  void forgetSignedInUser();

  ViewRecords& records() { return records_; }
  const ViewFlags& flags() const { return flags_; }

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
  uint32_t applyViewStateOverrides(const std::u16string& cloudId);
  // `active` is the settle's answer whether the panel is active, once asked (panelActive).
  bool settleSyncError(int32_t driftwellState, XMLParser* parsed, const std::u16string& cloudId,
                       std::optional<bool>& active, ViewOutcome& outcome);
  // Whether the panel is active, asked of the container only the first time for one settle.
  bool panelActive(std::optional<bool>& asked);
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
  NamedLock& quotaTextsLock_;
  PortSlot<ViewPanelState> panel_;

  // The quota texts last built and what they were built from; guarded by quotaTextsLock_.
  struct BuiltQuotaTexts {
    bool built = false;
    std::u16string cloudId;
    int64_t used = 0, total = 0;
    double percentage = 0;
    uint64_t textsRevision = 0;
    std::u16string percentageText, quotaText;
  };
  BuiltQuotaTexts quotaTexts_;

  ViewFlags flags_;
  ViewRecords records_;
  TrayAndIcon icons_;
  StatusBarPresenter statusBar_;
  NoNetworkScrim scrim_;
  ViewSender sender_;
};

}  // namespace filespanel
