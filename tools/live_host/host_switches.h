// PluginInbox and HostSwitches: what the live host's applets share. The inbox queues a message
// for the plug-in; the switches are the container's answers that a person or a test changes
// while the host runs (network, panel masked or hidden, window visible).
#pragma once

#include <atomic>

#include "delivery.h"

namespace filespanel::livehost {

class PluginInbox {
 public:
  virtual ~PluginInbox() = default;
  // Queues a message for the plug-in. An applet's own messages arrive in the order it sent them.
  virtual void post(Delivery message) = 0;
};

struct HostSwitches {
  std::atomic<bool> online{true};
  std::atomic<bool> panelMasked{false};
  std::atomic<bool> panelHidden{false};        // the Files panel
  std::atomic<bool> assetsPanelHidden{false};  // the other panel the plug-in asks about
  std::atomic<bool> windowVisible{true};
};

}  // namespace filespanel::livehost
