// DeliveryPool: the host's delivery threads. Work posted under a strand runs in the order it was
// posted, one item at a time (a peer's own messages stay in order); work without a strand runs on
// any free thread, so several deliveries run at once. When every thread is busy the pool grows,
// up to its maximum, so a delivery that waits for another one's answer does not starve it.
// Thread-safe: all public functions lock mutex_; work runs without it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace filespanel::livehost {

class DeliveryPool {
 public:
  DeliveryPool(unsigned threads, unsigned maxThreads);
  ~DeliveryPool();
  DeliveryPool(const DeliveryPool&) = delete;
  DeliveryPool& operator=(const DeliveryPool&) = delete;

  // Queues work; an empty strand means no order. Ignored once the pool stops.
  void post(const std::string& strand, std::function<void()> work);
  // True when nothing is queued or running, within the timeout.
  bool waitIdle(std::chrono::milliseconds timeout);
  // Runs what is queued, then joins the threads. Later posts are dropped.
  void stop();
  unsigned threadCount();

 private:
  struct Item {
    std::string strand;
    std::function<void()> work;
  };
  void run();
  // The first queued item that may run now; false when none may.
  bool takeRunnable(Item& item);
  void spawnLocked();

  const unsigned maxThreads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  std::set<std::string> busyStrands_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;  // threads not running work
  unsigned running_ = 0;
  bool stopping_ = false;
};

}  // namespace filespanel::livehost
