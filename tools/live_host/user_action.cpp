/*
 * Turns a user's act into either an inbox post for the plug-in or a log entry, by comparing the
 * receiver with the plug-in's id.
 */
#include "user_action.h"

namespace filespanel::livehost {

Delivery appletMessage(const std::u16string& from, const std::u16string& name,
                       const std::u16string& data) {
  Delivery message;
  message.sourceId = from;
  message.name = name;
  message.data = data;
  return message;
}

bool sendUserAction(PluginInbox& inbox, EventLog& events, const AppletIdentity& plugin,
                    const std::u16string& from, const std::u16string& receiver,
                    const std::u16string& action, const std::u16string& context) {
  // Tested before the receiver, so an empty action leaves no "undelivered" event, whoever was
  // named.
  if (action.empty()) return false;
  if (receiver != plugin.id) {
    HostEvent event;
    event.category = "undelivered";
    event.name = action;
    event.source = from;
    event.target = receiver;
    event.data = context;
    events.append(std::move(event));
    return false;
  }
  inbox.post(appletMessage(from, action, context));
  return true;
}

}  // namespace filespanel::livehost
