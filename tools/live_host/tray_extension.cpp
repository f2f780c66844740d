/*
 * Keeps the payload of the latest tray notification and turns a click on it into a user action for
 * the plug-in. Other messages are only logged and answered with an empty text.
 */
#include "tray_extension.h"

#include "user_action.h"
#include "xml_text.h"

namespace filespanel::livehost {

std::optional<std::u16string> TrayExtension::answer(const standin::OutgoingMessage& message) {
  if (message.name != u"ShowTrayNotification") {
    events_.append(makeEvent("container", message));
    return std::u16string();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_ = message.data;
  }
  events_.append(makeEvent("tray", message, u"true"));
  return std::u16string(u"true");
}

bool TrayExtension::clickNewest() {
  std::u16string payload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock, so parsing and sending run without holding up answer().
    payload = newest_;
  }
  pugi::xml_document doc;
  if (payload.empty() || !parseXml(payload, doc)) return false;
  const pugi::xml_node root = doc.child("TrayNotificationData");
  return sendUserAction(inbox_, events_, plugin_, kId, textAt(root, "ActionReceiverClientInfo/id"),
                        textAt(root, "onActionMessage"), textAt(root, "context"));
}

}  // namespace filespanel::livehost
