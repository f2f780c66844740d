// AwaitedAnswers: the engine's answers that waits count, by request id. A request a wait counts
// gets a fresh id before it goes out; its answer (with the same id and the same cloud) settles it,
// and a wait ends as soon as every request it counts is settled, or when its bound is up. An
// answer nobody asked for (another id, another cloud, one that came after its wait gave up)
// settles nothing.
//
// Shared between the requesting threads and the delivery threads: all public functions lock
// mutex_, and a wait sleeps on the condition variable with it released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/clock.h"

namespace filespanel {

enum class AnswerOutcome {
  kConfirmed,  // every request counted was answered with success
  kRefused,    // every one was answered, at least one with a failure
  kTimedOut,   // the bound was up first
};

class AwaitedAnswers {
 public:
  // How long a wait round lasts; the bounds are given as rounds of it.
  static constexpr Milliseconds kRound{1000};
  // The most requests kept noted, oldest dropped first, so that an engine that never answers
  // cannot grow them without bound. A sign-in waits for one destroy per cloud, all noted at
  // once, so this is also the most clouds whose answers one wait can count.
  static constexpr size_t kMostNoted = 32768;

  // Notes a request for `cloudId` about to go out and answers its fresh request id.
  std::u16string expect(const std::u16string& cloudId);
  // The request could not go out: no answer will come for it.
  void forget(const std::u16string& requestId);
  // The engine answered `requestId` about `cloudId`. True when that settled a request noted here.
  bool settle(const std::u16string& requestId, const std::u16string& cloudId, bool confirmed);
  // Waits until every request of `requestIds` is settled or `rounds` rounds pass. The ids are then
  // forgotten, so an answer that comes later is a stray.
  AnswerOutcome waitFor(const std::vector<std::u16string>& requestIds, int rounds);
  // Waits until no request for `cloudId` noted so far is unsettled, or `rounds` rounds pass; the
  // ones still unsettled then are given up.
  bool waitForCloud(const std::u16string& cloudId, int rounds);
  // How many requests are noted and not yet collected (tests and soaks).
  size_t size() const;

 private:
  struct Entry {
    std::u16string cloudId;
    std::chrono::steady_clock::time_point noted;
    std::optional<bool> confirmed;  // empty until answered
  };
  // Drops the oldest entries nobody collects, so that an engine that never answers cannot grow
  // the map without bound. It looks at the oldest only, so a thousand requests in a row cost a
  // thousand steps rather than a million.
  void pruneLocked();

  mutable std::mutex mutex_;
  std::condition_variable settled_;
  // By request id, hashed: a sign-in notes one per cloud, thousands at once, and a wait looks up
  // each of them. Guarded by mutex_.
  std::unordered_map<std::u16string, Entry> entries_;
  // The ids in the order they were noted, oldest first; an id collected since stays until it
  // reaches the front or the list is rebuilt. Guarded by mutex_.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::u16string>> order_;
};

}  // namespace filespanel
