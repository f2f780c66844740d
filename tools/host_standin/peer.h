// A stand-in for one of the host's companion programs (an extension, the panel UI, the sync
// engine). The stand-in host asks each peer in turn to answer an outgoing message.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace filespanel::standin {

struct OutgoingMessage {
  std::u16string kind, targetId, targetVersion, targetInstanceId;
  std::u16string sourceId, sourceVersion, sourceInstanceId;
  std::u16string name, data;
  unsigned flags[6] = {0, 0, 0, 0, 0, 0};
};

// A message a peer sends into the plug-in on its own (an answer that comes later, a notification).
struct IncomingMessage {
  std::u16string kind = u"CmdCtr";
  std::u16string sourceId;
  std::u16string name, data;
};

class Peer {
 public:
  virtual ~Peer() = default;
  // The reply text for a message this peer receives, or nothing when it is not the receiver.
  virtual std::optional<std::u16string> answer(const OutgoingMessage& message) = 0;
  // The messages the peer has queued for the plug-in since it was last asked, in order.
  virtual std::vector<IncomingMessage> takeMessages() { return {}; }
  // Lets a peer that works on a thread of its own finish what is in hand before a scripted host
  // takes its messages, so a scripted run goes the same way every time.
  virtual void settle() {}
};

}  // namespace filespanel::standin
