// NoNetworkScrim: the container's "no network" alert over the panel with the offline icon, raised
// while the core says the machine is offline and taken down once it is online again.
//
// Shared between handler threads: its state is atomics, and it holds no lock while it sends.
#pragma once

#include <atomic>
#include <string>

#include "host/alert_records.h"
#include "host/host_links.h"
#include "plugin/host_sender.h"
#include "view/tray_and_icon.h"
#include "view/view_flags.h"

namespace filespanel {

class NoNetworkScrim {
 public:
  // All of them must outlive it; `flags` are the presenter's, whose scrim flag it keeps.
  NoNetworkScrim(HostSender& host, HostLinks& links, ViewFlags& flags, TrayAndIcon& icons);

  // The core's answer whether the machine is online.
  bool isOnline();
  // Raises the scrim (alert and offline icon) when the machine is offline, or lowers the flag
  // (and a scrim left up) when it is online; the alert's click comes back as `onActionMessage`.
  // True when raised.
  bool raiseIfOffline(const std::u16string& onActionMessage);
  // Takes the container's scrim down.
  void lower();
  // The alert went to the container and was not taken down since.
  bool isRaised() const { return raised_.load(); }
  // The panel counts the scrim as shown: an offline status raised it and no online answer since.
  bool isShown() const { return flags_.isNoNetworkScrimShown.load(); }
  // The container's "no network" alert, modal with the warning icon.
  static AlertData alert(const std::u16string& onActionMessage);

 private:
  HostSender& host_;
  HostLinks& links_;
  ViewFlags& flags_;
  TrayAndIcon& icons_;
  std::atomic<bool> raised_{false};
};

}  // namespace filespanel
