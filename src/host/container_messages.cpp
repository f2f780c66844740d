/*
 * Wraps a message for all panels in XML and sends the container two requests through a HostSender,
 * handing back its replies as they come.
 */
#include "host/container_messages.h"

#include "foundation/payload_builder.h"

namespace filespanel {

std::u16string allPanelsPayload(const std::u16string& message, const std::u16string& payload) {
  PayloadBuilder builder(u"xmlData");
  builder.add(u"message", message);
  builder.add(u"payload", payload);
  return builder.finish();
}

// The wrapper's result is not checked, so a broadcast whose XML could not be built still goes out,
// with empty data.
std::u16string broadcastToAllPanels(HostSender& manager, const std::u16string& message,
                                    const std::u16string& payload) {
  return manager.sendToAppletFlagged(u"K7Container_BL", u"1.0", u"BroadCastMessageToAllPanels",
                                     allPanelsPayload(message, payload));
}

std::u16string showContainerWindow(HostSender& manager) {
  return manager.sendToAppletFlagged(u"K7Container_BL", manager.appletVersion(),
                                     u"ShowContainerWindow", u"");
}

}  // namespace filespanel
