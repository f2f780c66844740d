// StatusBarPresenter: the container's status bar under the panel: the syncing bar with its
// progress and time left, the paused and resumed bars, and hiding it.
//
// Shared between handler threads: its only state is the bar flag, an atomic, and it holds no lock
// while it sends.
#pragma once

#include <string>

#include "foundation/port_slot.h"
#include "host/host_links.h"
#include "host/status_bar_record.h"
#include "localization/panel_localization.h"
#include "plugin/host_sender.h"
#include "sync/cloud_sync_state.h"
#include "sync/view_updates.h"
#include "view/tray_and_icon.h"
#include "view/view_flags.h"
#include "view/view_panel_state.h"

namespace filespanel {

class StatusBarPresenter {
 public:
  // All of them must outlive it; `flags` are the presenter's, whose bar flag it keeps.
  StatusBarPresenter(HostSender& host, HostLinks& links, const PanelLocalization& localization,
                     CloudSyncStates& states, ViewFlags& flags, PortSlot<ViewPanelState>& panel,
                     TrayAndIcon& icons);

  void show(StatusBarImage image, StatusBarAction action, const std::u16string& message,
            const std::u16string& onActionMessage);
  // A hidden bar is no longer the syncing bar.
  void hide();
  // The syncing bar with the transfer's counts and time left, while the panel is active and the
  // cloud syncing.
  void showSyncProgress(const std::u16string& cloudId, const SyncProgressTexts& progress);
  void showPausedByUser();
  void showResumedByUser();

 private:
  std::u16string text(TextKey key) const { return localization_.text(key); }

  HostSender& host_;
  HostLinks& links_;
  const PanelLocalization& localization_;
  CloudSyncStates& states_;
  ViewFlags& flags_;
  PortSlot<ViewPanelState>& panel_;
  TrayAndIcon& icons_;
};

}  // namespace filespanel
