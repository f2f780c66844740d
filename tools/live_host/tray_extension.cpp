#include "tray_extension.h"

#include "xml_text.h"

namespace filespanel::livehost {

std::optional<std::u16string> TrayExtension::answer(const standin::OutgoingMessage& message) {
  HostEvent event;
  event.category = message.name == u"ShowTrayNotification" ? "tray" : "container";
  event.name = message.name;
  event.source = message.sourceId;
  event.target = message.targetId;
  event.data = message.data;
  if (message.name != u"ShowTrayNotification") {
    events_.append(std::move(event));
    return std::u16string();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_ = message.data;
  }
  event.reply = u"true";
  events_.append(std::move(event));
  return std::u16string(u"true");
}

bool TrayExtension::clickNewest() {
  std::u16string payload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    payload = newest_;
  }
  pugi::xml_document doc;
  if (payload.empty() || !parseXml(payload, doc)) return false;
  const pugi::xml_node root = doc.child("TrayNotificationData");
  const std::u16string name = textAt(root, "onActionMessage");
  const std::u16string receiver = textAt(root, "ActionReceiverClientInfo/id");
  if (name.empty()) return false;
  if (receiver != plugin_.id) {
    HostEvent event;
    event.category = "undelivered";
    event.name = name;
    event.source = kId;
    event.target = receiver;
    events_.append(std::move(event));
    return false;
  }
  Delivery click;
  click.sourceId = kId;
  click.name = name;
  click.data = textAt(root, "context");
  inbox_.post(std::move(click));
  return true;
}

}  // namespace filespanel::livehost
