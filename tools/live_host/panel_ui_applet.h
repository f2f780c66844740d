// PanelUiApplet: the live host's stand-in for the panel UI applet "FilesPanel_UI". It keeps every
// message the plug-in sends it as a "ui" event (a later UI bridge draws them) and sends the UI's
// own messages: "Init" when it starts, "OnUIQuit" when it ends, and whatever a person or script
// clicks. Thread-safe.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "event_log.h"
#include "host_switches.h"
#include "peer.h"

namespace filespanel::livehost {

class PanelUiApplet : public standin::Peer {
 public:
  static constexpr const char16_t* kId = u"FilesPanel_UI";

  PanelUiApplet(PluginInbox& inbox, EventLog& events) : inbox_(inbox), events_(events) {}
  std::optional<std::u16string> answer(const standin::OutgoingMessage& message) override;

  // Starts the UI: a fresh instance id and "Init", with `reloadData` when asked.
  void start(bool reload);
  // Starts the UI unless it runs; true when it runs afterwards.
  bool launchIfNotRunning(bool allowed);
  void quit();
  void send(const std::u16string& name, const std::u16string& data);
  bool running() const { return running_.load(); }

 private:
  void sendInit(bool reload);

  PluginInbox& inbox_;
  EventLog& events_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::u16string instanceId_;
};

}  // namespace filespanel::livehost
