// The move holds' switches to the container, from many threads at once and from a host that
// delivers a message on the sending thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../sync/feature_host.h"
#include "session/move_holds.h"

namespace filespanel {
namespace {

using testing::RecordedMessage;

class MoveHoldsConcurrencyTest : public ::testing::Test {
 protected:
  // The switches the container saw, in order, as "off" or "on" per pair of sign-out and quit;
  // a pair out of step fails the test.
  std::vector<std::u16string> switches() const {
    std::vector<std::u16string> names;
    for (const RecordedMessage& m : fh.host.sent()) {
      if (m.targetId == u"K7Container_BL") names.push_back(m.name);
    }
    std::vector<std::u16string> pairs;
    EXPECT_EQ(names.size() % 2, 0u);
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
      if (names[i] == u"DisableSignOut" && names[i + 1] == u"DisableQuit") {
        pairs.push_back(u"off");
      } else if (names[i] == u"EnableSignOut" && names[i + 1] == u"EnableQuit") {
        pairs.push_back(u"on");
      } else {
        ADD_FAILURE() << "switches out of step at " << i << ": "
                      << testing::RecordingHost::utf8(names[i] + u" " + names[i + 1]);
      }
    }
    return pairs;
  }

  FeatureHost fh;
  MoveHolds holds{fh.links};
};

TEST_F(MoveHoldsConcurrencyTest, ManyThreadsLeaveSignOutOnWithNoHold) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::unique_ptr<MoveHolds::Hold> hold = holds.hold();
        if ((i + t) % 3 == 0) std::this_thread::yield();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(holds.held());
  const std::vector<std::u16string> seen = switches();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), u"on");
  // Each switch the container sees changes its state: it is never told the same thing twice.
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i % 2 == 0 ? u"off" : u"on") << "switch " << i;
  }
}

// A host may deliver a message on the thread that is sending; the handler's hold changes reach
// the container after the switch in flight, and nothing waits on itself.
TEST_F(MoveHoldsConcurrencyTest, HoldChangesFromInsideASendFollowIt) {
  int disables = 0;
  int enables = 0;
  fh.host.setOnSend([&](const RecordedMessage& m) {
    if (m.name == u"DisableSignOut" && ++disables == 1) holds.release();
    if (m.name == u"EnableSignOut" && ++enables == 1) holds.take();
  });
  holds.take();
  EXPECT_TRUE(holds.held());
  EXPECT_EQ(switches(), (std::vector<std::u16string>{u"off", u"on", u"off"}));
  holds.release();
  EXPECT_FALSE(holds.held());
  EXPECT_EQ(switches(), (std::vector<std::u16string>{u"off", u"on", u"off", u"on"}));
  // A release without a hold changes nothing.
  holds.release();
  EXPECT_EQ(switches().size(), 4u);
  fh.host.setOnSend(nullptr);
}

}  // namespace
}  // namespace filespanel
