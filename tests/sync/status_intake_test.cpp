// The status intake: gate, known clouds, parsing, keyword fallback, per-cloud coalescing and one
// drainer, with the real processor behind it.
#include "sync/status_intake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "feature_fakes.h"
#include "foundation/text_utils.h"
#include "latch.h"
#include "recording_host.h"
#include "sync/driftwell_state.h"
#include "sync/panel_locks.h"

namespace filespanel {
namespace {

using testing::Latch;
using testing::RecordingHost;

// Feeds hand-built status XML to StatusIntake::accept() and checks three things: the text it
// returns, what reaches the processor and what stays queued. The fixture's make() supplies a
// processor that first stores the call in processed under mutex and then runs during, which lets a
// test block, throw or call accept() again from inside processing. Tests that need a busy drainer
// park one thread in during on a Latch, deliver more statuses, then release the latch and join
// before reading the final results.
std::u16string status(const std::u16string& cloud, const std::u16string& major,
                      const std::u16string& minor, const std::u16string& extra = u"") {
  // The texts are joined in unescaped. That lets extra carry whole elements, but the other three
  // must not contain markup characters.
  return u"<message><cloudid>" + cloud + u"</cloudid><majorstate>" + major +
         u"</majorstate><minorstate>" + minor + u"</minorstate>" + extra + u"</message>";
}

// One status that reached the view update: the cloud, the engine state it settled on, and what
// the intake read from the message.
struct Processed {
  std::u16string cloud;
  int32_t state;
  std::u16string message;
  StatusFields fields;
};

// The view update at the end of the status road: records each status and runs `during` inside it.
class RecordingStatusView : public RecordingViewPort {
 public:
  void updateViewState(int32_t state, const StatusFields& fields,
                       const std::u16string& cloud) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      processed.push_back({cloud, state, fields.message, fields});
    }
    if (during) during(cloud, fields.message);
  }
  std::mutex mutex;
  std::vector<Processed> processed;
  std::function<void(const std::u16string&, const std::u16string&)> during;
};

// The real intake, processor and state rules; the panel gate and the view are the test's.
class StatusIntakeTest : public ::testing::Test {
 protected:
  StatusIntakeTest()
      : links(&callbacks),
        clouds(cloudPorts, &callbacks),
        known(clouds, jobs, &callbacks),
        stateManager(states, ledger, links, &callbacks),
        processor(states, stateManager, preferences, clouds, links, &callbacks),
        intake(locks.driftwell, links, known, processor, &callbacks) {
    table = host.table();
    callbacks.store(table);
    gate->active = true;
    links.gate.bind(gate);
    links.view.bind(view);
    // The clouds the tests name have jobs, so the intake takes their statuses.
    for (const char16_t* cloud : {u"a", u"b", u"c", u"d", u"x", u"busy", u"queued", u"late"}) {
      jobs.setJobState(cloud, kJobOn);
    }
  }
  std::vector<Processed> snapshot() {
    std::lock_guard<std::mutex> lock(view->mutex);
    return view->processed;
  }

  RecordingHost host;
  HostInterface table{};
  HostCallbacks callbacks;
  PanelLocks locks;
  SyncLinks links;
  SilentCloudPorts cloudPorts;
  CloudModel clouds;
  SyncJobRecords jobs;
  KnownClouds known;
  PanelPreferences preferences;
  CloudSyncStates states;
  FileOperationLedger ledger{locks.recentlyChangedFiles};
  StateManager stateManager;
  StatusProcessor processor;
  StatusIntake intake;
  std::shared_ptr<FakePanelState> gate = std::make_shared<FakePanelState>();
  std::shared_ptr<RecordingStatusView> view = std::make_shared<RecordingStatusView>();
  std::function<void(const std::u16string&, const std::u16string&)>& during = view->during;
};

TEST_F(StatusIntakeTest, ClosedGateDropsWithoutParsing) {
  gate->active = false;
  EXPECT_EQ(std::u16string(intake.accept(u"not xml at all")), u"Success");
  EXPECT_EQ(gate->activeAsked.load(), 1);
  EXPECT_TRUE(snapshot().empty());
  EXPECT_TRUE(
      host.hasLogContaining(u"Ignoring sync status message recieved when user is not "
                            u"signed in or driftwelllaunch or panel frozen not recieved"));
}

TEST_F(StatusIntakeTest, AStatusOfACloudThePanelDoesNotKnowFailsAndKeepsNothing) {
  EXPECT_EQ(std::u16string(intake.accept(status(u"stranger", u"idle", u"complete"))), u"Failure");
  EXPECT_TRUE(snapshot().empty());
  EXPECT_EQ(intake.reportsSeen(u"stranger"), 0u);
  EXPECT_TRUE(
      host.hasLogContaining(u"Ignoring a sync status from Driftwell for cloudId : stranger"));
}

TEST_F(StatusIntakeTest, InvalidXmlFailsAndIsLogged) {
  EXPECT_EQ(std::u16string(intake.accept(u"<message><cloudid>a</message>")), u"Failure");
  EXPECT_TRUE(snapshot().empty());
  EXPECT_TRUE(
      host.hasLogContaining(u"Ignoring invalid xml from driftwell for "
                            u"SyncStatusFromWelldrift: <message><cloudid>a</message>"));
}

TEST_F(StatusIntakeTest, KeywordsBecomeCodesAndMissingStatesFallBackToErrorStatus) {
  EXPECT_EQ(std::u16string(intake.accept(status(u"a", u"idle", u"complete"))), u"Success");
  EXPECT_EQ(std::u16string(intake.accept(
                u"<message><cloudid>b</cloudid><status>connectivity</status></message>")),
            u"Success");
  EXPECT_EQ(
      std::u16string(intake.accept(u"<message><cloudid>c</cloudid><majorstate>stopped"
                                   u"</majorstate><status>db_inconsistent</status></message>")),
      u"Success");
  EXPECT_EQ(std::u16string(intake.accept(status(u"d", u"bogus", u"nonsense"))), u"Success");
  std::vector<Processed> got = snapshot();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].cloud, u"a");
  EXPECT_EQ(got[0].state, DriftwellStateSyncOk);  // idle, complete
  // No states: error plus the status text as minor keyword.
  EXPECT_EQ(got[1].state, DriftwellStateOffline);
  // One state missing counts as both missing: error, db_inconsistent (stopped has no such rule).
  EXPECT_EQ(got[2].state, DriftwellStateDbCorrupt);
  // Unknown words read as the first codes: disabled, unconfigured.
  EXPECT_EQ(got[3].state, DriftwellStateWelcome);
  EXPECT_TRUE(host.hasLogContaining(u"Recieved 'idle' majorState in sync status from Driftwell."));
  EXPECT_TRUE(
      host.hasLogContaining(u"Recieved 'connectivity' status in sync status from "
                            u"Driftwell."));
  EXPECT_FALSE(intake.isDraining());
  EXPECT_EQ(intake.queuedClouds(), 0u);
}

// What the intake read when it accepted a status reaches the processor with it: the processor
// gets the newest status's own fields and a document that is that status, parsed.
TEST_F(StatusIntakeTest, WhatWasReadTravelsWithTheNewestStatus) {
  Latch latch;
  during = [&](const std::u16string& cloud, const std::u16string&) {
    if (cloud == u"busy") latch.enterAndWait();
  };
  std::thread drainer([&] { intake.accept(status(u"busy", u"idle", u"complete")); });
  EXPECT_TRUE(latch.waitEntered());
  const std::u16string older = status(u"x", u"syncing", u"starting", u"<status>one</status>");
  const std::u16string newest =
      status(u"x", u"stopped", u"connectivity",
             u"<status>two</status><doNotNotify>true</doNotNotify><errors><error/></errors>");
  intake.accept(older);
  intake.accept(newest);
  latch.release();
  drainer.join();
  std::vector<Processed> got = snapshot();
  ASSERT_EQ(got.size(), 2u);
  const StatusFields& fields = got[1].fields;
  EXPECT_TRUE(fields.read);
  EXPECT_EQ(fields.message, newest);
  EXPECT_EQ(fields.cloudId, u"x");
  EXPECT_EQ(fields.status, u"two");
  EXPECT_EQ(fields.majorState, u"stopped");
  EXPECT_EQ(fields.minorState, u"connectivity");
  EXPECT_EQ(fields.doNotNotify, u"true");
  ASSERT_NE(fields.document, nullptr);
  long errors = 0;
  fields.document->getNodeListForXQuery(u"//message/errors/error", errors);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(got[0].fields.doNotNotify, u"");  // absent elements read as empty
  EXPECT_EQ(got[0].fields.status, u"");
}

TEST_F(StatusIntakeTest, ProcessorThatThrowsDoesNotStrandTheQueue) {
  during = [](const std::u16string&, const std::u16string& message) {
    if (message.find(u"boom") != std::u16string::npos) throw std::runtime_error("boom");
  };
  EXPECT_THROW(intake.accept(status(u"a", u"idle", u"complete", u"<x>boom</x>")),
               std::runtime_error);
  EXPECT_FALSE(intake.isDraining());
  EXPECT_EQ(std::u16string(intake.accept(status(u"b", u"idle", u"complete"))), u"Success");
  EXPECT_EQ(snapshot().back().cloud, u"b");
}

TEST_F(StatusIntakeTest, ConcurrencyThreeStatusesWhileDrainingGiveOneProcessingOfTheLast) {
  Latch latch;
  during = [&](const std::u16string& cloud, const std::u16string&) {
    if (cloud == u"busy") latch.enterAndWait();
  };
  std::thread drainer([&] { intake.accept(status(u"busy", u"syncing", u"transferring")); });
  EXPECT_TRUE(latch.waitEntered());
  // Delivered on another thread while the first one drains: each returns at once.
  std::thread other([&] {
    EXPECT_EQ(std::u16string(intake.accept(status(u"x", u"syncing", u"starting"))), u"Success");
    EXPECT_EQ(std::u16string(intake.accept(status(u"x", u"syncing", u"analyzing"))), u"Success");
    EXPECT_EQ(std::u16string(intake.accept(status(u"x", u"idle", u"complete"))), u"Success");
  });
  other.join();
  EXPECT_EQ(intake.queuedClouds(), 1u);
  EXPECT_EQ(snapshot().size(), 1u);
  latch.release();
  drainer.join();
  std::vector<Processed> got = snapshot();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].cloud, u"x");
  EXPECT_EQ(got[1].message, status(u"x", u"idle", u"complete"));
  EXPECT_FALSE(intake.isDraining());
}

TEST_F(StatusIntakeTest, ConcurrencyEightThreadsOneDrainerNewestStatusLast) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  during = [&](const std::u16string&, const std::u16string&) {
    int now = ++inside;
    int seen = maxInside.load();
    while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::yield();
    --inside;
  };
  constexpr int kThreads = 8;
  constexpr int kCloudsPerThread = 3;
  constexpr int kStatusesPerCloud = 60;
  for (int t = 0; t < kThreads; ++t) {
    for (int c = 0; c < kCloudsPerThread; ++c) {
      jobs.setJobState(IntToString(t) + u"-" + IntToString(c), kJobOn);
    }
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kStatusesPerCloud; ++n) {
        for (int c = 0; c < kCloudsPerThread; ++c) {
          std::u16string cloud = IntToString(t) + u"-" + IntToString(c);
          intake.accept(
              status(cloud, u"syncing", u"transferring", u"<seq>" + IntToString(n) + u"</seq>"));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_FALSE(intake.isDraining());
  EXPECT_EQ(intake.queuedClouds(), 0u);

  // Per cloud the statuses were processed in order and the newest one was processed last.
  std::map<std::u16string, std::vector<int64_t>> seqs;
  for (const Processed& p : snapshot()) {
    size_t at = p.message.find(u"<seq>");
    seqs[p.cloud].push_back(StringToInt64(p.message.substr(at + 5)));
  }
  ASSERT_EQ(seqs.size(), static_cast<size_t>(kThreads * kCloudsPerThread));
  for (const auto& [cloud, list] : seqs) {
    SCOPED_TRACE(RecordingHost::utf8(cloud));
    EXPECT_EQ(list.back(), kStatusesPerCloud - 1);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
  }
}

TEST_F(StatusIntakeTest, ConcurrencyReentrantStatusIsQueuedAndDrainedBySameThread) {
  const std::thread::id self = std::this_thread::get_id();
  std::vector<std::thread::id> threadsSeen;
  during = [&](const std::u16string& cloud, const std::u16string&) {
    threadsSeen.push_back(std::this_thread::get_id());
    // As a host that answers a send by delivering another status on the same thread.
    if (cloud == u"a") {
      EXPECT_EQ(std::u16string(intake.accept(status(u"b", u"idle", u"complete"))), u"Success");
      EXPECT_EQ(snapshot().size(), 1u);  // queued, not processed inside the first
    }
  };
  intake.accept(status(u"a", u"idle", u"complete"));
  std::vector<Processed> got = snapshot();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].cloud, u"b");
  EXPECT_EQ(threadsSeen, (std::vector<std::thread::id>{self, self}));
}

TEST_F(StatusIntakeTest, ConcurrencyClearWhileDrainingNeverLetsTwoThreadsDrain) {
  Latch latch;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  during = [&](const std::u16string& cloud, const std::u16string&) {
    if (++inside > 1) overlapped = true;
    if (cloud == u"busy") latch.enterAndWait();
    --inside;
  };
  std::thread drainer([&] { intake.accept(status(u"busy", u"idle", u"complete")); });
  EXPECT_TRUE(latch.waitEntered());
  intake.accept(status(u"queued", u"idle", u"complete"));
  intake.clear();
  EXPECT_EQ(intake.queuedClouds(), 0u);
  // The drainer still holds a status: a newcomer must queue, not start a second drain.
  std::thread late([&] { intake.accept(status(u"late", u"idle", u"complete")); });
  late.join();
  latch.release();
  drainer.join();
  EXPECT_FALSE(overlapped.load());
  std::vector<Processed> got = snapshot();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].cloud, u"late");  // "queued" was cleared away
  EXPECT_FALSE(intake.isDraining());
}

}  // namespace
}  // namespace filespanel
