/*
 * Keeps the newest events in a bounded queue and numbers them as they arrive. append() stores an
 * event, wakes the threads blocked in waitFor() and then calls the listeners itself, so a slow
 * listener holds up whoever appends.
 */
#include "event_log.h"

namespace filespanel::livehost {

HostEvent makeEvent(const std::string& category, const standin::OutgoingMessage& message,
                    const std::u16string& reply) {
  HostEvent event;
  event.category = category;
  event.name = message.name;
  event.source = message.sourceId;
  event.target = message.targetId;
  event.data = message.data;
  event.reply = reply;
  return event;
}

uint64_t EventLog::append(HostEvent event) {
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    event.sequence = ++last_;
    event.at = std::chrono::system_clock::now();
    events_.push_back(event);
    if (events_.size() > kCapacity) events_.pop_front();
    // Copied so that listeners run without mutex_ and may use the log themselves. One that is
    // unsubscribed meanwhile can still get this event.
    for (const auto& entry : listeners_) listeners.push_back(entry.second);
  }
  appended_.notify_all();
  for (const Listener& listener : listeners) listener(event);
  return event.sequence;
}

std::vector<HostEvent> EventLog::since(uint64_t sequence) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<HostEvent> out;
  for (const HostEvent& e : events_) {
    if (e.sequence > sequence) out.push_back(e);
  }
  return out;
}

std::optional<HostEvent> EventLog::newest(const std::string& category,
                                          const std::u16string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
    // An empty name matches every event of the category.
    if (it->category == category && (name.empty() || it->name == name)) return *it;
  }
  return std::nullopt;
}

std::optional<HostEvent> EventLog::waitFor(uint64_t sequence,
                                           const std::function<bool(const HostEvent&)>& matches,
                                           std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t seen = sequence;
  while (true) {
    for (const HostEvent& e : events_) {
      // `matches` runs under mutex_, so it must not call the log.
      if (e.sequence > seen && matches(e)) return e;
    }
    // Moves past the events already tested, so each wake-up tests just the new ones, and an event
    // once refused is not offered again.
    if (!events_.empty()) seen = std::max(seen, events_.back().sequence);
    if (appended_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look, as an event may have been added between the timeout and getting the lock
      // back.
      for (const HostEvent& e : events_) {
        if (e.sequence > seen && matches(e)) return e;
      }
      return std::nullopt;
    }
  }
}

uint64_t EventLog::lastSequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

int EventLog::subscribe(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_[nextListener_] = std::move(listener);
  return nextListener_++;
}

void EventLog::unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.erase(id);
}

}  // namespace filespanel::livehost
