/*
 * Logs what the plug-in tells the UI and posts the UI's own messages to the plug-in's inbox
 * through send(). The atomic running_ decides who starts the UI, while the mutex guards the
 * instance id alone.
 */
#include "panel_ui_applet.h"

#include "guid_text.h"
#include "user_action.h"

namespace filespanel::livehost {

std::optional<std::u16string> PanelUiApplet::answer(const standin::OutgoingMessage& message) {
  events_.append(makeEvent("ui", message));
  return std::u16string();
}

void PanelUiApplet::start(bool reload) {
  running_ = true;
  sendInit(reload);
}

void PanelUiApplet::sendInit(bool reload) {
  // Kept in a local, so "Init" carries this start's id even if another start replaces instanceId_
  // before the post.
  std::u16string id = randomGuidText();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    instanceId_ = id;
  }
  send(u"Init", u"<data><uiInstanceID>" + id + u"</uiInstanceID>" +
                    (reload ? u"<reloadData>true</reloadData>" : u"") + u"</data>");
}

bool PanelUiApplet::launchIfNotRunning(bool allowed) {
  // Without permission nothing is started and the current state is the answer.
  if (!allowed) return running_.load();
  bool wasRunning = false;
  // Only the caller that starts it sends "Init", however many ask at once.
  if (running_.compare_exchange_strong(wasRunning, true)) sendInit(false);
  return true;
}

void PanelUiApplet::quit() {
  std::u16string id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empties the member and keeps the id for "OnUIQuit", posted after the lock is released.
    id.swap(instanceId_);
  }
  running_ = false;
  send(u"OnUIQuit", id);
}

void PanelUiApplet::send(const std::u16string& name, const std::u16string& data) {
  inbox_.post(appletMessage(kId, name, data));
}

}  // namespace filespanel::livehost
