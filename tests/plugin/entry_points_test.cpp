// The exported functions with handlers of the test's own, through the static library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controller/files_panel_bl_message_processor.h"
#include "filespanel/plugin.h"
#include "latch.h"
#include "plugin/instance_registry.h"
#include "plugin/process_message_manager.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

// Gives each test a controller of its own, initialised against the recording host. The interface
// table and the command line are locals of SetUp and are gone before the test body runs, so
// nothing later may rely on their addresses.
class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before initialize, so that the controller being initialised is the one the test
    // then registers its handlers on, without handlers left by an earlier test.
    startFreshController();
    HostInterface table = host_.table();
    std::u16string line = testing::commandLine();
    ASSERT_EQ(initialize(line.c_str(), &table), 1);
  }
  testing::TempHome home_;  // filesync.db goes below it
  RecordingHost host_;
};

// Fills both fields of a result. Passing nullptr as the status lets the text become the reply;
// with a status set, the text is passed over.
HandlerResult answer(HandlerResult r, const std::u16string& text, const char16_t* status) {
  r.text = text;
  r.status = status;
  return r;
}

// Walks through the three outcomes of a handler: a status, nothing at all, and a text. The status
// wins over a text set beside it, and the text reply alone comes with a release function.
TEST_F(EntryPointsTest, TheHandlerResultBecomesTheReply) {
  getController().handlers().onData(u"StatusAndText", [](HandlerResult r, const std::u16string&) {
    return answer(r, u"ignored", kStatusSuccess);
  });
  getController().handlers().onData(u"Nothing",
                                    [](HandlerResult r, const std::u16string&) { return r; });
  getController().handlers().onData(u"Text", [](HandlerResult r, const std::u16string& data) {
    return answer(r, u"echo:" + data, nullptr);
  });

  std::u16string data = u"x";
  // Zeroing the record leaves the flags at 0 and auxText null, while the other text pointers are
  // set to real strings. The record stores pointers only, so data has to outlive the calls.
  HostMessage record{};
  record.version = 3;
  record.kind = record.targetId = record.targetVersion = record.targetInstanceId = u"";
  record.sourceId = record.sourceVersion = record.sourceInstanceId = u"";
  record.data = data.c_str();

  // A non-null filler that is never called. Finding nullptr afterwards proves that processMessage
  // wrote the slot instead of leaving it alone.
  ReleaseStringFn slot = reinterpret_cast<ReleaseStringFn>(0x1);
  record.name = u"StatusAndText";
  const char16_t* reply = processMessage(&record, &slot);
  EXPECT_EQ(reply, kStatusSuccess);  // the constant itself, not a copy
  EXPECT_EQ(slot, nullptr);

  slot = reinterpret_cast<ReleaseStringFn>(0x1);
  record.name = u"Nothing";
  reply = processMessage(&record, &slot);
  // Building a string from the reply needs a valid pointer, so a handler that sets nothing must
  // still yield an empty string and not null.
  EXPECT_EQ(std::u16string(reply), u"");
  EXPECT_EQ(slot, nullptr);

  record.name = u"Text";
  // The slot is nullptr from the case before, so a non-null value now can only come from this
  // call.
  reply = processMessage(&record, &slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(std::u16string(reply), u"echo:x");
  // Gives the buffer back, so the text has to be compared before this line; reply must not be read
  // afterwards.
  EXPECT_EQ(slot(reply), 1);

  // Without a slot the buffer could never be released, so the text is not handed out.
  reply = processMessage(&record, nullptr);
  EXPECT_EQ(std::u16string(reply), u"");
}

// An exception is turned into the reply Failure plus a log line. No release takes place, so that
// reply is not a buffer the host has to give back.
TEST_F(EntryPointsTest, ExceptionsFromAHandlerStopAtTheBoundary) {
  getController().handlers().onData(u"Throws",
                                    [](HandlerResult, const std::u16string&) -> HandlerResult {
                                      throw std::runtime_error("boom");
                                    });
  testing::DeliveryReply reply = host_.deliver(u"Throws", u"");
  EXPECT_EQ(reply.text, u"Failure");
  EXPECT_FALSE(reply.released);
  EXPECT_TRUE(host_.hasLogContaining(u"Caught exception in processMessage"));
}

// Stands in for an applet instance: it claims every message with the status Routed and counts its
// own destruction. The counter belongs to the test and must outlive the manager.
class RoutingManager : public ProcessMessageManager {
 public:
  explicit RoutingManager(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~RoutingManager() override { ++*destroyed_; }
  bool dispatchMessage(const std::u16string&, const std::u16string&, HandlerResult& result,
                       const Message&) override {
    result.status = u"Routed";
    return true;
  }

 private:
  std::atomic<int>* destroyed_;
};

TEST_F(EntryPointsTest, TheInstanceRegistryRoutesAndFinalizeEmptiesIt) {
  std::atomic<int> destroyed{0};
  // The test keeps no reference of its own, so the manager dies as soon as the registry and any
  // running dispatch let go of it. That is what makes the count of 1 after finalize meaningful.
  addInstanceManager(u"other", std::make_shared<RoutingManager>(&destroyed));
  testing::Delivery toOther;
  toOther.name = u"Anything";
  toOther.targetInstanceId = u"other";
  EXPECT_EQ(host_.deliver(toOther).text, u"Routed");
  EXPECT_EQ(host_.deliver(u"Anything", u"").text, u"");  // the controller: not defined

  EXPECT_EQ(finalize(u"bye"), 0);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(instanceManagerCount(), 0u);
  EXPECT_TRUE(host_.hasLogContaining(u"Finalize called: bye"));
}

// Sends the same record three times, with the registry empty, filled and empty again, and expects
// Success, Routed, Success.
TEST_F(EntryPointsTest, WithTheRegistryEmptyEveryRecordReachesTheController) {
  getController().handlers().onData(u"Here", [](HandlerResult r) {
    r.status = kStatusSuccess;
    return r;
  });
  testing::Delivery toOther;
  toOther.name = u"Here";
  toOther.targetInstanceId = u"other";
  EXPECT_EQ(host_.deliver(toOther).text, u"Success");
  std::atomic<int> destroyed{0};
  addInstanceManager(u"other", std::make_shared<RoutingManager>(&destroyed));
  EXPECT_EQ(host_.deliver(toOther).text, u"Routed");
  // Also needed for lifetime: the manager's destructor writes to the local counter, so it has to
  // run before the test returns.
  clearInstanceManagers();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(host_.deliver(toOther).text, u"Success");
}

// A controller replaced while a delivery is still running in it stays alive until that delivery
// returns; deliveries that start after the replacement reach the fresh controller.
TEST(EntryPointsConcurrencyTest, AReplacedControllerOutlivesTheDeliveryInIt) {
  testing::TempHome home;
  RecordingHost host;
  HostInterface table = host.table();
  std::u16string line = testing::commandLine();
  startFreshController();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  testing::Latch latch;
  std::atomic<bool> oldAliveInside{false};
  // A weak reference, because a shared one would itself keep the old controller alive and hide
  // what is being tested.
  std::weak_ptr<FilesPanelBLMessageProcessor> old = currentController();
  std::atomic<int> calls{0};
  getController().handlers().onData(u"Hold", [&](HandlerResult r) {
    // The first call sees 0 and goes on to wait; a second would see 1 and answer Old at once, so a
    // misrouted delivery fails the comparison instead of entering the latch again.
    if (calls++ > 0) {
      r.status = u"Old";  // a later delivery that reached the replaced controller
      return r;
    }
    latch.enterAndWait();
    // Runs after the release, when the controller has long been replaced.
    oldAliveInside = !old.expired();
    r.status = kStatusSuccess;
    return r;
  });
  std::thread held([&] { EXPECT_EQ(host.deliver(u"Hold", u"").text, u"Success"); });
  // The replacement must wait until the delivery is inside the handler, or the thread could pick
  // up the fresh controller instead.
  ASSERT_TRUE(latch.waitEntered());
  startFreshController();
  EXPECT_FALSE(old.expired());
  // The fresh controller has no "Hold": a delivery now is answered by it, not by the old one.
  EXPECT_EQ(host.deliver(u"Hold", u"").text, u"");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(old.expired());
  latch.release();
  // After the join the delivery has returned and dropped its hold, so the expiry check below does
  // not depend on timing.
  held.join();
  EXPECT_TRUE(oldAliveInside.load());
  EXPECT_TRUE(old.expired());
}

// Controllers replaced one after another while deliveries on many threads are inside them, each
// delivery having first made a nested one on its own thread (as when the host answers a send by
// delivering at once): no controller is freed while a delivery is still inside it, and every
// replaced one is freed once the last delivery in it has returned.
TEST(EntryPointsConcurrencyTest, AReplacedControllerIsFreedOnlyAfterTheLastDeliveryInIt) {
  testing::TempHome home;  // the fresh controllers' stores would go below it
  constexpr int kRounds = 100;
  constexpr int kThreads = 6;
  constexpr auto kDeadline = std::chrono::seconds(20);
  // Each round's handler holds a token, so the token goes with the controller that owns it.
  std::vector<std::atomic<bool>> freed(kRounds);
  struct Token {
    Token(std::atomic<bool>* f, int r) : freed(f), round(r) {}
    ~Token() { freed->store(true); }
    std::atomic<bool>* freed;
    int round;
  };
  std::mutex mutex;
  std::condition_variable changed;
  int replaced = 0;                     // rounds whose controller has been replaced
  std::vector<int> inside(kRounds, 0);  // deliveries that reached each round's handler
  std::atomic<int> freedWhileInside{0}, waitedOut{0};

  const auto probe = [&](std::shared_ptr<Token> token) {
    return [&, token](HandlerResult r, const std::u16string& data) {
      r.status = kStatusSuccess;
      if (data == u"nested") return r;
      ReleaseStringFn slot = nullptr;
      const HostMessage nested = testing::hostRecord(u"Probe", u"nested");
      processMessage(&nested, &slot);
      const int round = token->round;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside[round];
        changed.notify_all();
        if (!changed.wait_for(lock, kDeadline, [&] { return replaced > round; })) ++waitedOut;
      }
      // Still inside the replaced controller: it, its handler and so the token must be alive
      // (under ASan, reading the token of a freed one is reported).
      if (freed[round].load() || token->round != round) ++freedWhileInside;
      return r;
    };
  };

  startFreshController();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const HostMessage outer = testing::hostRecord(u"Probe", u"outer");
      while (!stop.load()) {
        ReleaseStringFn slot = nullptr;
        processMessage(&outer, &slot);
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    currentController()->handlers().onData(u"Probe",
                                           probe(std::make_shared<Token>(&freed[round], round)));
    bool entered = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      entered = changed.wait_for(lock, kDeadline, [&] { return inside[round] > 0; });
    }
    EXPECT_TRUE(entered) << "round " << round;
    EXPECT_FALSE(freed[round].load()) << "round " << round;
    startFreshController();
    {
      std::lock_guard<std::mutex> lock(mutex);
      replaced = round + 1;
    }
    changed.notify_all();
    if (!entered) break;
  }
  stop = true;
  {
    std::lock_guard<std::mutex> lock(mutex);
    replaced = kRounds;
  }
  changed.notify_all();
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(freedWhileInside.load(), 0);
  EXPECT_EQ(waitedOut.load(), 0);
  // The last delivery out let them go; no later replacement was needed for it.
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_TRUE(freed[round].load()) << "round " << round << " was not freed";
  }
  startFreshController();
}

TEST(EntryPointsConcurrencyTest, ManyThreadsAndReentrantSendsDispatchSafely) {
  testing::TempHome home;  // filesync.db goes below it
  RecordingHost host;
  HostInterface table = host.table();
  std::u16string line = testing::commandLine();
  startFreshController();
  ASSERT_EQ(initialize(line.c_str(), &table), 1);
  // Stays valid because this test does not replace the controller while the threads run.
  ProcessMessageManager& m = getController();

  std::atomic<int> handled{0}, nested{0};
  getController().handlers().onData(u"Work", [&](HandlerResult r, const std::u16string& data) {
    ++handled;
    // Re-enters the library on the same thread: Work sends Ping, the host's callback delivers
    // Echo, and Echo runs before this call returns. A non-recursive lock held across dispatch
    // would deadlock here.
    m.sendToApplet(u"Peer", u"1.0", u"Ping", data);  // the host answers by delivering "Echo"
    return answer(r, data, nullptr);
  });
  getController().handlers().onData(u"Echo", [&](HandlerResult r, const std::u16string&) {
    ++nested;
    r.status = kStatusSuccess;
    return r;
  });
  host.setOnSend([&](const testing::RecordedMessage& m) {
    if (m.name == u"Ping") host.deliver(u"Echo", m.data);
  });
  host.reply(u"Peer", u"Ping", u"pong");

  constexpr int kThreads = 8, kPerThread = 200;
  std::vector<std::thread> threads;
  std::atomic<int> wrongReplies{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Thread 0 sends a, thread 7 sends h, so a reply mixed up between threads differs from the
        // data sent.
        std::u16string data = u"<n>" + std::u16string(1, u'a' + t) + u"</n>";
        if (host.deliver(u"Work", data).text != data) ++wrongReplies;
        // Mixes the path without a handler in with the handled deliveries.
        host.deliver(u"Unknown", data);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(handled.load(), kThreads * kPerThread);
  EXPECT_EQ(nested.load(), kThreads * kPerThread);
  EXPECT_EQ(wrongReplies.load(), 0);
  // Each Work fetches one pong from the host, so 8 * 200 = 1600 replies have to be released.
  EXPECT_EQ(host.repliesReleased(), kThreads * kPerThread);
}

}  // namespace
}  // namespace filespanel
