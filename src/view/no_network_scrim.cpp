/*
 * Asks the core for the network state and raises or lowers the container's alert to match. Two
 * separate marks are kept: raised_ follows the alert itself, while the flag in ViewFlags follows
 * the last answer seen by raiseIfOffline.
 */
#include "view/no_network_scrim.h"

#include <utility>

namespace filespanel {

NoNetworkScrim::NoNetworkScrim(HostSender& host, HostLinks& links, ViewFlags& flags,
                               TrayAndIcon& icons)
    : host_(host), links_(links), flags_(flags), icons_(icons) {}

// Only the exact reply "true" counts as online; any other reply, an empty one included, reads as
// offline.
bool NoNetworkScrim::isOnline() { return host_.sendToCore(u"IsOnline", u"<valid/>") == u"true"; }

AlertData NoNetworkScrim::alert(const std::u16string& onActionMessage) {
  AlertData alert;
  alert.visibilityState = kAlertNoNetwork;
  alert.showIcon = true;
  alert.iconType = kAlertIconWarning;
  alert.isModal = true;
  alert.onActionMessage = onActionMessage;
  return alert;
}

bool NoNetworkScrim::raiseIfOffline(const std::u16string& onActionMessage) {
  if (isOnline()) {
    flags_.isNoNetworkScrimShown.store(false);
    // The network is back: a scrim left up would cover a panel that works again.
    if (raised_.load()) lower();
    return false;
  }
  flags_.isNoNetworkScrimShown.store(true);
  raised_.store(true);
  links_.container().showAlert(alert(onActionMessage));
  icons_.changeNotificationIcon(kIconOffline);
  return true;
}

// Leaves the shared scrim flag and the notification icon as they are; raiseIfOffline clears the
// flag itself before calling this.
void NoNetworkScrim::lower() {
  raised_.store(false);
  AlertData alert;
  alert.visibilityState = kAlertHideNoNetwork;
  alert.onActionMessage = u"NoInternetScrimClick";
  links_.container().showAlert(std::move(alert));
}

}  // namespace filespanel
