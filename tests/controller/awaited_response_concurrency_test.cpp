// The waits for a sync-engine answer: each keeps its bound, and the answer it waits for gets
// through while it waits, whether the host delivers it from another thread or from inside the
// send that asked for it. Runs under TSan.
#include <atomic>
#include <condition_variable>
#include <thread>

#include "job_operations_fixture.h"

namespace filespanel {
namespace {

constexpr const char16_t* kDestroy = u"sync.in.request.job.destroy";

std::u16string destroyAnswer(const testing::RecordedMessage& request) {
  XMLParser parser;
  std::u16string cloud;
  std::u16string id;
  if (parser.initWithXMLString(request.data)) {
    parser.stringValueForXQuery(u"//cloudid", cloud);
    parser.stringValueForXQuery(u"//requestid", id);
  }
  return u"<message><requestid>" + id + u"</requestid><cloudid>" + cloud +
         u"</cloudid><status>success</status></message>";
}

class AwaitedResponseConcurrency : public JobOperationsTest {
 protected:
  void TearDown() override {
    host.setOnSend(nullptr);
    if (deliverer.joinable()) deliverer.join();
    JobOperationsTest::TearDown();
  }
  std::thread deliverer;
};

TEST_F(AwaitedResponseConcurrency,
       EnableAfterTurnOffGoesOutAtOnceWhenTheDestroyIsAnsweredInTheSend) {
  operational();
  jobs().setJobState(u"p1", kJobOn);
  // The host answers the destroy by delivering its response from inside the send.
  host.setOnSend([this](const testing::RecordedMessage& m) {
    if (m.name == kDestroy) host.deliver(u"sync.out.response.job.destroy", destroyAnswer(m));
  });
  lifecycle().turnSyncOff(SyncOffKind::kTurnOff, u"Files", u"p1", JobMemory::kKeep);
  lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kStay);
  EXPECT_EQ(sleepCount(), 0u);
  EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 1u);
}

TEST_F(AwaitedResponseConcurrency, EnableWaitEndsWhenAnotherThreadDeliversTheDestroyAnswer) {
  operational();
  jobs().setJobState(u"p1", kJobOn);
  std::mutex m;
  std::condition_variable cv;
  bool waiting = false;
  bool delivered = false;
  std::u16string answer;
  // A round of the wait lasts until the other thread has delivered the answer (or a deadline
  // passes), so the answer lands while the enable waits.
  Clock::setSleepHookForTesting([&](Milliseconds nominal) {
    std::unique_lock<std::mutex> lock(m);
    sleeps.push_back(nominal);
    waiting = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return delivered; });
  });
  host.setOnSend([&](const testing::RecordedMessage& sent) {
    if (sent.name != kDestroy) return;
    std::lock_guard<std::mutex> lock(m);
    answer = destroyAnswer(sent);
  });
  lifecycle().turnSyncOff(SyncOffKind::kTurnOff, u"Files", u"p1", JobMemory::kKeep);
  ASSERT_EQ(lifecycle().destroysNoted(), 1u);
  deliverer = std::thread([&] {
    std::u16string data;
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return waiting; });
      data = answer;
    }
    host.deliver(u"sync.out.response.job.destroy", data);
    {
      std::lock_guard<std::mutex> lock(m);
      delivered = true;
    }
    cv.notify_all();
  });
  lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kStay);
  deliverer.join();
  std::lock_guard<std::mutex> lock(m);
  // The answer ended the wait after the round it arrived in.
  EXPECT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(toEngine(u"sync.in.request.job.enable").size(), 1u);
}

TEST_F(AwaitedResponseConcurrency, ReconnectWaitEndsWhenEveryDestroyIsAnswered) {
  addClouds();
  operational();
  host.reply(u"K7Prefs_CoreExt", u"GetValue", u"p1");
  host.setOnSend([this](const testing::RecordedMessage& m) {
    if (m.name == kDestroy) host.deliver(u"sync.out.response.job.destroy", destroyAnswer(m));
  });
  session().reconnectToDriftwell();
  EXPECT_EQ(sleepCount(), 0u);
  EXPECT_EQ(toEngine(kDestroy).size(), 2u);
  // Without answers the wait keeps its bound of two rounds.
  host.setOnSend(nullptr);
  session().reconnectToDriftwell();
  EXPECT_EQ(sleeps, std::vector<Milliseconds>(2, Milliseconds(1000)));
}

TEST_F(AwaitedResponseConcurrency, RelocationAndRecreationWaitsEndWithTheAnswers) {
  addClouds();
  operational();
  ports->needsRelocation = true;
  jobs().setJobState(u"p1", kJobPaused);
  host.setOnSend([this](const testing::RecordedMessage& m) {
    if (m.name == kDestroy) host.deliver(u"sync.out.response.job.destroy", destroyAnswer(m));
  });
  EXPECT_TRUE(lifecycle().turnSyncOn(SyncOnKind::kTurnOn, u"Files", u"p1", AfterEnable::kStay));
  EXPECT_EQ(sleepCount(), 0u);
  EXPECT_EQ(toEngine(u"sync.in.request.job.create").size(), 1u);
}

TEST_F(AwaitedResponseConcurrency, AGrantAndTheEndOfSignInOnTwoThreadsRunTheTasksOnce) {
  Clock::setSleepHookForTesting(nullptr);  // the real 20-second bound
  // The two race; whichever comes second runs the tasks, and neither waits for the other.
  std::atomic<bool> go{false};
  deliverer = std::thread([&] {
    while (!go.load()) std::this_thread::yield();
    host.deliver(u"SignInComplete", u"");
  });
  const auto start = std::chrono::steady_clock::now();
  go.store(true);
  EXPECT_EQ(
      host.deliver(u"sync.out.response.auth.grant", u"<message><status>success</status></message>")
          .text,
      u"Success");
  deliverer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(session().flags().isSignInCompleteReceived);
  EXPECT_EQ(ports->callsOf(u"runSignInTasks").size(), 1u);
}

TEST_F(AwaitedResponseConcurrency, AuthorizationGrantedFromInsideTheSendReleasesTheJobRequests) {
  operational();
  lifecycle().setAuthorized(false);
  session().markSignInComplete();
  // The first request the panel sends makes the host deliver the grant on the same thread; the
  // job request then finds the authorization at its first look.
  host.setOnSend([this](const testing::RecordedMessage& m) {
    if (m.name == u"IsPanelHidden" && !lifecycle().flags().isDriftwellAuthorized) {
      host.deliver(u"sync.out.response.auth.grant", u"<message><status>success</status></message>");
    }
  });
  EXPECT_TRUE(lifecycle().startJobCreation(u"p1", CreatedJob::kSyncing, u""));
  EXPECT_EQ(sleepCount(), 0u);
  EXPECT_EQ(toEngine(u"sync.in.request.job.create").size(), 1u);
}

}  // namespace
}  // namespace filespanel
