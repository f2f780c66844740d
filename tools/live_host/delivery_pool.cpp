/*
 * Runs queued work on threads that share one queue, one set of busy strands and one condition
 * variable under mutex_. Each thread loops in run(): it takes the first item takeRunnable()
 * allows, unlocks for the work, then wakes the others, since the finished strand may free its next
 * item.
 */
#include "delivery_pool.h"

#include <algorithm>

namespace filespanel::livehost {

DeliveryPool::DeliveryPool(unsigned threads, unsigned maxThreads)
    : maxThreads_(std::max(1u, std::max(threads, maxThreads))) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (unsigned i = 0; i < std::max(1u, threads); ++i) spawnLocked();
}

DeliveryPool::~DeliveryPool() { stop(); }

void DeliveryPool::spawnLocked() {
  ++idle_;  // counted as free from the start, so a burst of posts does not spawn a thread each
  threads_.emplace_back([this] { run(); });
}

void DeliveryPool::post(const std::string& strand, std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back({strand, std::move(work)});
    // More work than free threads: one more, so that queued answers reach a waiting delivery.
    if (queue_.size() > idle_ && threads_.size() < maxThreads_) spawnLocked();
  }
  // Wakes all, because waitIdle() callers wait on the same condition: a single wake-up could reach
  // one of them instead of a worker.
  changed_.notify_all();
}

bool DeliveryPool::takeRunnable(Item& item) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // While A1 runs with A2 and B1 queued, A2 is passed over and B1 is taken.
    if (!it->strand.empty() && busyStrands_.count(it->strand) != 0) continue;
    // An earlier item of the same strand is still queued: keep the strand's order.
    bool earlierOfStrand = false;
    for (auto before = queue_.begin(); before != it && !it->strand.empty(); ++before) {
      if (before->strand == it->strand) earlierOfStrand = true;
    }
    if (earlierOfStrand) continue;
    item = std::move(*it);
    queue_.erase(it);
    return true;
  }
  return false;
}

void DeliveryPool::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    Item item;
    if (takeRunnable(item)) {
      ++running_;
      --idle_;
      if (!item.strand.empty()) busyStrands_.insert(item.strand);
      lock.unlock();
      item.work();
      lock.lock();
      if (!item.strand.empty()) busyStrands_.erase(item.strand);
      --running_;
      ++idle_;
      changed_.notify_all();
      continue;
    }
    // A stopping pool may still hold items of a busy strand; the thread then waits for them below
    // instead of leaving.
    if (stopping_ && queue_.empty()) {
      --idle_;
      return;
    }
    changed_.wait(lock);
  }
}

bool DeliveryPool::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && running_ == 0; });
}

void DeliveryPool::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Swapped out so that the joins run without the lock, which the threads need to finish. A
    // second stop(), such as the destructor's, finds nothing to join.
    threads.swap(threads_);
  }
  changed_.notify_all();
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

unsigned DeliveryPool::threadCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

}  // namespace filespanel::livehost
