// NativeContainerApplet: the container's native applet "K7Container_UINative" for the live host.
// It keeps the file-open and relaunch dialogs the plug-in asks for as events; the folder a
// person (or a script, or later the UI) picks in the open file-open dialog goes back to the
// plug-in as "ShowFileOpenDialog_Response". Thread-safe: all public functions lock mutex_ and
// none holds it while posting.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "event_log.h"
#include "host_switches.h"
#include "peer.h"

namespace filespanel::livehost {

class NativeContainerApplet : public standin::Peer {
 public:
  static constexpr const char16_t* kId = u"K7Container_UINative";

  NativeContainerApplet(PluginInbox& inbox, EventLog& events) : inbox_(inbox), events_(events) {}
  std::optional<std::u16string> answer(const standin::OutgoingMessage& message) override;

  // Answers the open file-open dialog with `folder` (empty: the person cancelled); false when no
  // dialog is open.
  bool choose(const std::u16string& folder);
  bool dialogOpen();

 private:
  PluginInbox& inbox_;
  EventLog& events_;
  std::mutex mutex_;
  std::optional<std::u16string> openDialogCloud_;  // the cloud the open dialog picks for
};

}  // namespace filespanel::livehost
