// EventLog: what the live host's container, extensions and panel UI stand-in were asked to show
// (alerts, list alerts, status bars, notification icons, tray notifications, analytics events,
// dialogs, messages to the panel UI) and what was delivered to the plug-in, kept in order so that
// a script, a test or a later UI bridge can read them and be told of new ones. The newest
// kCapacity events are kept. Thread-safe: all public functions lock mutex_; listeners are called
// without it, on the thread that appended the event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "peer.h"

namespace filespanel::livehost {

struct HostEvent {
  uint64_t sequence = 0;  // 1 for the first event, one more for each later one
  std::chrono::system_clock::time_point at;
  std::string category;  // "alert", "tray", "ui", "delivery", ... (listed in the README)
  std::u16string name;   // the message name
  std::u16string source, target;
  std::u16string data;   // the payload, with secrets blanked
  std::u16string reply;  // for deliveries: what the plug-in answered
};

// An event of `category` for a message the plug-in sent.
HostEvent makeEvent(const std::string& category, const standin::OutgoingMessage& message,
                    const std::u16string& reply = u"");

class EventLog {
 public:
  using Listener = std::function<void(const HostEvent&)>;
  static constexpr size_t kCapacity = 10000;

  // Appends an event and returns its sequence number.
  uint64_t append(HostEvent event);
  // The events after `sequence` that are still kept, oldest first.
  std::vector<HostEvent> since(uint64_t sequence) const;
  // The newest event of a category with that name (any name when `name` is empty).
  std::optional<HostEvent> newest(const std::string& category,
                                  const std::u16string& name = u"") const;
  // Waits until an event after `sequence` matches, or the timeout passes. `matches` runs under
  // the log's lock, so it must not call the log.
  std::optional<HostEvent> waitFor(uint64_t sequence,
                                   const std::function<bool(const HostEvent&)>& matches,
                                   std::chrono::milliseconds timeout) const;
  uint64_t lastSequence() const;

  int subscribe(Listener listener);
  void unsubscribe(int id);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable appended_;
  std::deque<HostEvent> events_;
  uint64_t last_ = 0;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
};

}  // namespace filespanel::livehost
