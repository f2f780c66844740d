// The live host's delivery pool: a strand's work runs in order and one item at a time while
// other work runs beside it, and work that waits for later work does not starve it: the pool
// grows while every thread is busy.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "delivery_pool.h"

namespace filespanel::livehost {
namespace {

TEST(DeliveryPoolConcurrencyTest, AStrandKeepsItsOrderWhileFreeWorkRunsBesideIt) {
  DeliveryPool pool(4, 4);
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inStrand{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> freeDone{0};
  for (int i = 0; i < 200; ++i) {
    pool.post("ui", [&, i] {
      if (inStrand.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      // Long enough for another thread to take the next item if the strand let it.
      for (int k = 0; k < 100; ++k) std::this_thread::yield();
      inStrand.fetch_sub(1);
    });
    pool.post("", [&] { freeDone.fetch_add(1); });
  }
  ASSERT_TRUE(pool.waitIdle(std::chrono::seconds(20)));
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(freeDone.load(), 200);
}

TEST(DeliveryPoolConcurrencyTest, WorkWaitingForLaterWorkMakesThePoolGrow) {
  DeliveryPool pool(1, 3);
  std::promise<void> secondRan;
  std::future<void> second = secondRan.get_future();
  std::atomic<bool> firstSawSecond{false};
  pool.post("", [&] {
    firstSawSecond = second.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  });
  pool.post("", [&] { secondRan.set_value(); });
  ASSERT_TRUE(pool.waitIdle(std::chrono::seconds(30)));
  EXPECT_TRUE(firstSawSecond.load());
  EXPECT_LE(pool.threadCount(), 3u);
  // Stopped, it takes no more work.
  pool.stop();
  std::atomic<bool> ranAfterStop{false};
  pool.post("", [&] { ranAfterStop = true; });
  EXPECT_TRUE(pool.waitIdle(std::chrono::milliseconds(50)));
  EXPECT_FALSE(ranAfterStop.load());
}

}  // namespace
}  // namespace filespanel::livehost
