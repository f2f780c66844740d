/*
 * Sorts the messages that pass through the command centre and decides which of them reach the
 * plug-in. route() takes what the plug-in sends and tries registration, engine, broadcast, the
 * plug-in itself and then any other target, in that order. deliverFromPeer() is the way in: it
 * checks the names that subscribe() stored, so a peer's message gets through only after the
 * plug-in has registered its name.
 */
#include "command_centre.h"

#include "log_format.h"
#include "xml_text.h"

namespace filespanel::livehost {

void CommandCentre::subscribe(const std::u16string& subscriber, const std::u16string& document) {
  pugi::xml_document doc;
  if (!parseXml(document, doc)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Names add up over repeated registrations; nothing here takes one out again.
  std::set<std::u16string>& names = subscriptions_[subscriber];
  for (pugi::xml_node type : doc.child("msgTypes").children("msgType")) {
    names.insert(standin::fromUtf8(type.text().get()));
  }
}

bool CommandCentre::subscribed(const std::u16string& subscriber, const std::u16string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = subscriptions_.find(subscriber);
  return found != subscriptions_.end() && found->second.count(name) != 0;
}

std::u16string CommandCentre::route(const standin::OutgoingMessage& message) {
  HostEvent event = makeEvent("", message);
  // Tested before the target, so a registration is taken whatever target it carries.
  if (message.name == u"HUBC.CmdCntr.registerMsg") {
    subscribe(message.sourceId, message.data);
    event.category = "subscription";
    events_.append(std::move(event));
    return u"";
  }
  if (message.targetId == kEngineId) {
    event.category = "engine";
    // Logged before the engine answers, so the event comes ahead of those the engine causes and
    // holds no reply.
    events_.append(std::move(event));
    return engine_.answer(message).value_or(u"");
  }
  if (message.targetId.empty() || message.targetId == u"Broadcast") {
    event.category = "broadcast";
    events_.append(std::move(event));
    // The plug-in is the only subscriber here, and a sender does not hear its own broadcast.
    return u"";
  }
  if (message.targetId == plugin_.id) {
    Delivery loop;
    loop.kind = u"CmdCtr";
    loop.sourceId = message.sourceId, loop.sourceVersion = message.sourceVersion;
    loop.name = message.name, loop.data = message.data;
    // The result is ignored: the sender gets an empty reply even when its message to itself is
    // dropped.
    deliverFromPeer(std::move(loop));
    return u"";
  }
  event.category = "product";
  events_.append(std::move(event));
  return u"";
}

bool CommandCentre::deliverFromPeer(Delivery message) {
  if (!subscribed(plugin_.id, message.name)) {
    HostEvent dropped;
    dropped.category = "dropped";
    dropped.name = message.name, dropped.source = message.sourceId, dropped.target = plugin_.id;
    dropped.data = message.data;
    events_.append(std::move(dropped));
    return false;
  }
  message.kind = u"CmdCtr";
  deliver_(std::move(message));
  return true;
}

}  // namespace filespanel::livehost
