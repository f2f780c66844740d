// The two container-bound messages that go through the message manager rather than a
// ContainerClient: the broadcast to every panel and the request to show the container's window.
#pragma once

#include <string>

#include "plugin/host_sender.h"

namespace filespanel {

// The "xmlData" wrapper: `message` names what every panel receives, `payload` (itself XML) travels
// escaped as element text. The empty text when it cannot be built.
std::u16string allPanelsPayload(const std::u16string& message, const std::u16string& payload);

// Sends "BroadCastMessageToAllPanels" to "K7Container_BL" 1.0; returns the reply.
std::u16string broadcastToAllPanels(HostSender& manager, const std::u16string& message,
                                    const std::u16string& payload);

// Sends "ShowContainerWindow" to "K7Container_BL" at the command-line applet version.
std::u16string showContainerWindow(HostSender& manager);

}  // namespace filespanel
