// The job requests' wait for the engine's authorization: a flag that the grant's handler sets on a
// delivery thread is polled by the requesting thread in one-second sleeps, for a fixed number of
// rounds. (The waits for the engine's answers count them by request id: AwaitedAnswers.) Every
// sleep goes through the injectable clock, so tests run the rounds in milliseconds.
#pragma once

#include <atomic>

#include "foundation/clock.h"

namespace filespanel {

inline constexpr Milliseconds kFlagPollInterval{1000};

// Sleeps while `flag` is clear, at most `rounds` times; answers the flag as last seen. A flag that
// is already set costs no sleep, and one set during a sleep ends the wait after that sleep.
inline bool waitForFlag(const std::atomic<bool>& flag, int rounds) {
  for (int round = 0; round < rounds && !flag.load(); ++round) Clock::sleepFor(kFlagPollInterval);
  return flag.load();
}

}  // namespace filespanel
