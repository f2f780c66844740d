// What an applet of the live host does when the user acts on something the plug-in asked it to
// show (an alert, a list alert, the status bar, a tray notification): it sends the action
// message, with the payload's context as data, to the receiver the payload names. Only the
// plug-in is a receiver here; an action for another applet is kept as an "undelivered" event.
#pragma once

#include <string>

#include "event_log.h"
#include "host_switches.h"

namespace filespanel::livehost {

// A message from applet `from` to the plug-in.
Delivery appletMessage(const std::u16string& from, const std::u16string& name,
                       const std::u16string& data);

// True when the action went to the plug-in; false for an empty action message or another
// receiver.
bool sendUserAction(PluginInbox& inbox, EventLog& events, const AppletIdentity& plugin,
                    const std::u16string& from, const std::u16string& receiver,
                    const std::u16string& action, const std::u16string& context);

}  // namespace filespanel::livehost
