// HostilePeer: what a misbehaving sync engine or product sends, for the soak that checks that no
// peer's text grows the plug-in: the engine's answers and notifications, the favorite answers,
// other products' requests and unknown message names, each delivery naming a cloud never seen
// before, now and then one of kLongIdUnits units, or the one cloud the panel knows with random
// words wherever the peer chooses words (states, statuses, operations, paths, actions).
//
// It speaks only the public C header and delivers through the linked plug-in's processMessage.
// Deterministic for a seed. Not thread-safe: one peer per delivering thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "recording_host.h"

namespace filespanel::testing {

class HostilePeer {
 public:
  static constexpr size_t kLongIdUnits = 32000;
  // One delivery in this many names the known cloud.
  static constexpr uint64_t kKnownCloudEvery = 4;

  // One delivery in `longIdEvery` names a long id.
  HostilePeer(uint64_t seed, std::u16string knownCloud, uint64_t longIdEvery = 97);

  // The next message, and the cloud id it names (empty for one that names none).
  Delivery next();
  const std::u16string& lastCloudId() const { return lastCloudId_; }
  // How many kinds of message it cycles through; a warm-up of this many sends each once.
  static size_t kinds();

 private:
  std::u16string word();
  std::u16string freshId();

  std::mt19937_64 random_;
  std::u16string knownCloud_;
  uint64_t longIdEvery_;
  uint64_t sent_ = 0;
  std::u16string lastCloudId_;
};

// What a soak measured: the resident set before and after, the deliveries and the longest one.
struct SoakFigures {
  size_t rssBeforeKb = 0;
  size_t rssAfterKb = 0;
  uint64_t deliveries = 0;
  std::chrono::steady_clock::duration longest{};
};

// Delivers `count` messages of `peer` through the linked plug-in (after one warm-up round of
// every kind, which the figures leave out), releasing every reply and keeping nothing.
SoakFigures soak(HostilePeer& peer, uint64_t count);

// This process's resident set in kB, from /proc/self/status; 0 when it cannot be read.
size_t residentKilobytes();

}  // namespace filespanel::testing
