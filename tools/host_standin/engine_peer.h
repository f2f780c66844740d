// A stand-in for the sync engine ("DRFW"): keeps one job per cloud in memory and answers each job,
// observer and preference request with its "sync.out.response" message, carrying the request's
// requestid, the job's cloudid and a status. Answers and notifications are queued and handed to
// the host, which delivers them after the message that caused them, as the engine's own messages
// arrive after the request. An enabled job reports a completed sync with a status notification
// and its quota. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "peer.h"

namespace filespanel::standin {

class EnginePeer : public Peer {
 public:
  std::optional<std::u16string> answer(const OutgoingMessage& message) override;
  std::vector<IncomingMessage> takeMessages() override;
  // Waits until a message is queued or `timeout` passes; true when one is. Lets a thread deliver
  // the engine's messages as they come, as the real engine's arrive on their own thread.
  bool waitForMessages(std::chrono::milliseconds timeout);

  // Bytes the stand-in reports for every job's quota.
  static constexpr int64_t kTotalBytes = int64_t{10} << 30;
  static constexpr int64_t kUsedBytes = int64_t{5} << 29;

 private:
  struct Job {
    std::u16string major = u"stopped";
    std::u16string minor = u"enabled";
  };
  void queue(const std::u16string& name,
             const std::vector<std::pair<std::u16string, std::u16string>>& fields);

  std::mutex mutex_;
  std::condition_variable queuedChanged_;
  std::map<std::u16string, Job> jobs_;
  std::vector<IncomingMessage> queued_;
  int observers_ = 0;
};

}  // namespace filespanel::standin
