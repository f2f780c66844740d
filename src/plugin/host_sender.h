// HostSender: the narrow view of the frame that feature objects send through — the applet's own
// identity, the host's callbacks and the four sends they use. The frame's manager implements it;
// a feature holds a reference and never the whole manager. Implementations are thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/log_sink.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

// Whether a send waits for the receiver's reply, or is flagged for asynchronous delivery.
enum class UiDelivery { kWaitForReply, kAsynchronous };

class HostSender {
 public:
  virtual ~HostSender() = default;

  virtual const HostCallbacks* hostCallbacks() const = 0;
  virtual const std::u16string& appletId() const = 0;
  virtual const std::u16string& appletVersion() const = 0;
  virtual const std::u16string& appletInstanceId() const = 0;
  virtual const std::u16string& appletDir() const = 0;

  // Each returns the host's reply text (empty for none). The flagged forms set the record's
  // first flag, which the host reads as "deliver asynchronously".
  virtual std::u16string sendToCore(SendText name, SendText data) = 0;
  virtual std::u16string sendToApplet(SendText targetId, SendText targetVersion, SendText name,
                                      SendText data) = 0;
  virtual std::u16string sendToAppletFlagged(SendText targetId, SendText targetVersion,
                                             SendText name, SendText data) = 0;
  // To the applet related to this one (the panel's own UI host), learned from the core.
  virtual std::u16string sendToRelatedApplet(SendText name, SendText data, uint8_t flag1) = 0;

  // Logs with component "FileAppsUI" through the host's log callback.
  template <typename... Args>
  void log(int32_t level, const char16_t* tag, const char16_t* format, const Args&... args) const {
    writeLog(hostCallbacks()->log(), level, kComponentPanel, tag, format, args...);
  }
};

}  // namespace filespanel
