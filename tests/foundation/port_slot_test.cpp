// The port slot: bindings read without a lock while another thread rebinds, and a replaced
// binding kept alive for a call that may still be using it.
#include "foundation/port_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace filespanel {
namespace {

class Port {
 public:
  explicit Port(int id) : id_(id) {}
  virtual ~Port() { id_ = -1; }
  int id() const { return id_; }

 private:
  int id_;
};

TEST(PortSlotTest, BindsAndRestoresTheUnboundDefault) {
  PortSlot<Port> slot(std::make_shared<Port>(0));
  EXPECT_EQ(slot->id(), 0);
  auto first = std::make_shared<Port>(1);
  slot.bind(first);
  EXPECT_EQ(slot->id(), 1);
  EXPECT_EQ(slot.get(), first);
  std::weak_ptr<Port> replaced = first;
  first.reset();
  slot.bind(std::make_shared<Port>(2));
  EXPECT_EQ(slot->id(), 2);
  // A replaced binding lives on with the slot: a call that read it may still be running.
  ASSERT_FALSE(replaced.expired());
  EXPECT_EQ(replaced.lock()->id(), 1);
  slot.bind(nullptr);
  EXPECT_EQ(slot->id(), 0);
  EXPECT_EQ(slot.get()->id(), 0);
}

// Readers call through the slot while a writer rebinds it among several ports, each given once
// and then dropped by the writer: every call must reach a live port.
TEST(PortSlotConcurrencyTest, CallsDuringRebindingReachALivePort) {
  PortSlot<Port> slot(std::make_shared<Port>(0));
  std::atomic<bool> done{false};
  std::atomic<int> dead{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        if (slot->id() < 0) ++dead;
      }
    });
  }
  for (int i = 1; i <= 200; ++i) {
    slot.bind(std::make_shared<Port>(i));
    if (i % 50 == 0) slot.bind(nullptr);
    std::this_thread::yield();
  }
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(dead.load(), 0);
  EXPECT_EQ(slot->id(), 0);  // the last rebinding restored the default
}

}  // namespace
}  // namespace filespanel
