#include "plugin/subscription.h"

namespace filespanel {

std::u16string buildSubscriptionDocument() {
  // The names are fixed constants without markup characters, so no escaping is needed.
  std::u16string document = u"<msgTypes>";
  for (const char16_t* name : kSubscribedMessages) {
    document += u"\n\t\t <msgType sendMessageViaMainThread=\"false\">";
    document += name;
    document += u"</msgType>";
  }
  document += u"\n</msgTypes>";
  return document;
}

bool subscribeAtCommandCentre(const CommandCenterSender& sender) {
  return sender.sendCommand(u"HUBC.CmdCntr.registerMsg", buildSubscriptionDocument(), u"", u"",
                            u"");
}

}  // namespace filespanel
