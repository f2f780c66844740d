// CommandCentre: the host's command centre for the live host. It takes the subscriptions
// ("HUBC.CmdCntr.registerMsg") and from then on lets through to a subscriber only the message
// names it subscribed to; it passes requests with target "DRFW" to the sync engine, those with
// target "Broadcast" (or none) to every subscriber of the name, and those for another product to
// that product, which the live host keeps as a "product" event. Thread-safe: all public
// functions lock mutex_ only around the subscriptions.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "delivery.h"
#include "event_log.h"
#include "peer.h"

namespace filespanel::livehost {

class CommandCentre {
 public:
  static constexpr const char16_t* kEngineId = u"DRFW";
  using DeliverFn = std::function<void(Delivery)>;

  // `deliver` hands a message to the plug-in once the subscription lets it through.
  CommandCentre(standin::Peer& engine, EventLog& events, AppletIdentity plugin, DeliverFn deliver)
      : engine_(engine),
        events_(events),
        plugin_(std::move(plugin)),
        deliver_(std::move(deliver)) {}

  // A "CmdCtr" message the plug-in sends; the reply.
  std::u16string route(const standin::OutgoingMessage& message);
  // A message a peer (the engine, another product) sends to the plug-in through the centre;
  // false when the plug-in has not subscribed to its name, and it is dropped.
  bool deliverFromPeer(Delivery message);
  bool subscribed(const std::u16string& subscriber, const std::u16string& name);

 private:
  void subscribe(const std::u16string& subscriber, const std::u16string& document);

  standin::Peer& engine_;
  EventLog& events_;
  const AppletIdentity plugin_;
  const DeliverFn deliver_;
  std::mutex mutex_;
  std::map<std::u16string, std::set<std::u16string>> subscriptions_;  // by subscriber id
};

}  // namespace filespanel::livehost
