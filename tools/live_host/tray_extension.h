// TrayExtension: the container's tray extension "TrayNotificationManager_CoreExt" for the live
// host. Tray notifications are kept as "tray" events; when the person clicks the newest one, its
// action message goes, with its context, to the receiver the payload names. Thread-safe.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "event_log.h"
#include "host_switches.h"
#include "peer.h"

namespace filespanel::livehost {

class TrayExtension : public standin::Peer {
 public:
  static constexpr const char16_t* kId = u"TrayNotificationManager_CoreExt";

  TrayExtension(PluginInbox& inbox, EventLog& events, AppletIdentity plugin)
      : inbox_(inbox), events_(events), plugin_(std::move(plugin)) {}
  std::optional<std::u16string> answer(const standin::OutgoingMessage& message) override;
  // Clicks the newest tray notification; false when there is none, it asks for no action, or
  // its receiver is not the plug-in.
  bool clickNewest();

 private:
  PluginInbox& inbox_;
  EventLog& events_;
  const AppletIdentity plugin_;
  std::mutex mutex_;
  std::u16string newest_;
};

}  // namespace filespanel::livehost
