// ViewPresenter: the view's parts, built together, and the ViewUpdates port that the sync
// features call, each call handed to the part that shows it: the settler (ViewSettler), the quota
// texts (QuotaTexts), the status bar (StatusBarPresenter) and the view sender (ViewSender). The
// features above the view are given the part they use.
//
// It owns the flags of what is shown and the records of what was last sent, which its parts
// share.
#pragma once

#include <memory>
#include <string>

#include "cloud/cloud_model.h"
#include "foundation/named_lock.h"
#include "foundation/port_slot.h"
#include "host/host_links.h"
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
#include "view/view_settler.h"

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
                       const std::u16string& cloudId) override {
    settler_.settleViewState(driftwellState, status, cloudId);
  }
  void settleStatus(int32_t driftwellState, const StatusFields& status,
                    const std::u16string& cloudId, const StatusReadings& readings) override {
    settler_.settleViewState(driftwellState, status, cloudId, &readings);
  }
  void updateQuotaTexts(const std::u16string& cloudId) override { quotaTexts_.update(cloudId); }
  void refreshView(const std::u16string& cloudId) override { sender_.refreshView(cloudId); }
  void hideStatusBar() override { statusBar_.hide(); }
  void showSyncProgress(const std::u16string& cloudId, const SyncProgressTexts& progress) override {
    statusBar_.showSyncProgress(cloudId, progress);
  }
  void showPausedByUser() override { statusBar_.showPausedByUser(); }
  void showResumedByUser() override { statusBar_.showResumedByUser(); }

  // The parts, for the composition root to hand each feature what it uses.
  ViewFlags& flags() { return flags_; }
  ViewRecords& records() { return records_; }
  TrayAndIcon& tray() { return tray_; }
  StatusBarPresenter& statusBar() { return statusBar_; }
  NoNetworkScrim& scrim() { return scrim_; }
  QuotaTexts& quotaTexts() { return quotaTexts_; }
  ViewSender& sender() { return sender_; }
  ViewSettler& settler() { return settler_; }

 private:
  PortSlot<ViewPanelState> panel_;
  ViewFlags flags_;
  ViewRecords records_;
  TrayAndIcon tray_;
  StatusBarPresenter statusBar_;
  NoNetworkScrim scrim_;
  QuotaTexts quotaTexts_;
  ViewSender sender_;
  ViewSettler settler_;
};

}  // namespace filespanel
