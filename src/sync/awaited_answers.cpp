#include "sync/awaited_answers.h"

#include <algorithm>

#include "foundation/text_utils.h"

namespace filespanel {
namespace {

// Requests that nobody waits for (a plain turn-off's destroy) stay noted until answered, so that
// an enable can wait for them; this bound keeps an engine that never answers from growing them.
constexpr std::chrono::minutes kForgetAfter{10};

}  // namespace

std::u16string AwaitedAnswers::expect(const std::u16string& cloudId) {
  std::u16string requestId;
  CreateGUIDString(requestId);
  std::lock_guard<std::mutex> lock(mutex_);
  pruneLocked();
  const auto noted = std::chrono::steady_clock::now();
  entries_[requestId] = Entry{cloudId, noted, std::nullopt};
  order_.emplace_back(noted, requestId);
  return requestId;
}

void AwaitedAnswers::forget(const std::u16string& requestId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(requestId);
  }
  settled_.notify_all();
}

bool AwaitedAnswers::settle(const std::u16string& requestId, const std::u16string& cloudId,
                            bool confirmed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto entry = entries_.find(requestId);
    if (entry == entries_.end() || entry->second.cloudId != cloudId ||
        entry->second.confirmed.has_value()) {
      return false;
    }
    entry->second.confirmed = confirmed;
  }
  settled_.notify_all();
  return true;
}

AnswerOutcome AwaitedAnswers::waitFor(const std::vector<std::u16string>& requestIds, int rounds) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto allSettled = [&] {
    return std::all_of(requestIds.begin(), requestIds.end(), [&](const std::u16string& id) {
      const auto entry = entries_.find(id);
      return entry != entries_.end() && entry->second.confirmed.has_value();
    });
  };
  const bool settled =
      requestIds.empty() || Clock::waitInRounds(settled_, lock, kRound, rounds, allSettled);
  bool refused = false;
  for (const std::u16string& id : requestIds) {
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) continue;
    refused = refused || entry->second.confirmed == false;
    entries_.erase(entry);
  }
  if (!settled) return AnswerOutcome::kTimedOut;
  return refused ? AnswerOutcome::kRefused : AnswerOutcome::kConfirmed;
}

bool AwaitedAnswers::waitForCloud(const std::u16string& cloudId, int rounds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Only the requests noted before the wait began; one noted meanwhile is someone else's.
  std::vector<std::u16string> pending;
  for (const auto& [id, entry] : entries_) {
    if (entry.cloudId == cloudId && !entry.confirmed) pending.push_back(id);
  }
  const auto allSettled = [&] {
    return std::all_of(pending.begin(), pending.end(), [&](const std::u16string& id) {
      const auto entry = entries_.find(id);
      return entry == entries_.end() || entry->second.confirmed.has_value();
    });
  };
  if (pending.empty() || Clock::waitInRounds(settled_, lock, kRound, rounds, allSettled)) {
    return true;
  }
  // Given up: a later enable does not wait for these again, and their late answers are strays.
  for (const std::u16string& id : pending) {
    const auto entry = entries_.find(id);
    if (entry != entries_.end() && !entry->second.confirmed) entries_.erase(entry);
  }
  return false;
}

size_t AwaitedAnswers::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void AwaitedAnswers::pruneLocked() {
  const auto now = std::chrono::steady_clock::now();
  // Noted in time order, so once the oldest entry is young enough and there is room, so is
  // every other.
  while (!order_.empty()) {
    const auto& [noted, id] = order_.front();
    const auto entry = entries_.find(id);
    const bool live = entry != entries_.end() && entry->second.noted == noted;
    if (live && now - noted <= kForgetAfter && entries_.size() < kMostNoted) break;
    if (live) entries_.erase(entry);
    order_.pop_front();
  }
  // Ids collected behind a young one are dropped from the list now and then, so it stays within
  // a small multiple of the entries.
  if (order_.size() > 2 * entries_.size() + 64) {
    order_.clear();
    for (const auto& [id, entry] : entries_) order_.emplace_back(entry.noted, id);
    std::stable_sort(order_.begin(), order_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
}

}  // namespace filespanel
