// The file events on their own: the engine's file-event messages through the handler table, the
// state manager closing a batch at idle/complete, the ledger behind both, and a recording tray.
#include "sync/file_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "feature_fakes.h"
#include "feature_host.h"
#include "foundation/text_utils.h"
#include "payload_outline.h"
#include "sync/panel_locks.h"
#include "sync/state_manager.h"
#include "sync/sync_keywords.h"

namespace filespanel {
namespace {

// Follows file events from the engine's message to the tray notification. A dispatched message is
// recorded in the ledger, where local operations add to a pending tally and changed or deleted
// paths go to the recent lists. Applying idle/complete to the state manager closes the batch and
// hands its tally through SyncLinks to HandOver, which passes it to FileEvents and so to the tray.
// Tests therefore deliver first and complete second, and look at the ledger in between when they
// check what was recorded. The last test runs the same path with several threads.
constexpr const char16_t* kPublic = kPublicCloudIdentifier;

class RecordingTray : public PanelTray {
 public:
  void showPanelTrayNotification(TrayNotificationData record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(std::move(record));
  }
  // Returns a copy taken under the lock, so a result a test holds does not change when later
  // notifications arrive.
  std::vector<TrayNotificationData> shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TrayNotificationData> shown_;
};

// One "event" element; `extra` adds attributes such as is_folder, to or err_type.
std::u16string event(const std::u16string& operation, const std::u16string& path,
                     const std::u16string& side = u"local", const std::u16string& extra = u"",
                     const std::u16string& stage = u"after") {
  // The arguments go into the markup unescaped, so they must already be valid inside an attribute.
  // An empty stage or side still writes the attribute, with an empty value. event(u"create",
  // u"/T/a") gives an event element with stage "after", operation "create", path "/T/a" and side
  // "local".
  return u"<event stage=\"" + stage + u"\" operation=\"" + operation + u"\" path=\"" + path +
         u"\" side=\"" + side + u"\" " + extra + u"/>";
}

// `events` may be several event() results joined together, which makes them one message. An empty
// cloudId still writes the element, so a message without one has to be built by hand.
std::u16string fileEvent(const std::u16string& cloudId, const std::u16string& events) {
  return u"<message><cloudid>" + cloudId + u"</cloudid><events>" + events + u"</events></message>";
}

// The state manager's hand-over of a completed batch, passed on to the file events and counted.
struct HandOver : FileOperationsNotifier {
  explicit HandOver(FileEvents& events) : events(events) {}
  void notifyFileOperations(const std::u16string& cloudId,
                            const FileOperationTally& operations) override {
    // Forwards before counting, so a batch shows up in the counters after the file events have
    // dealt with it.
    events.notifyFileOperations(cloudId, operations);
    notified += operations.total();
    ++handOvers;
  }
  // Not owned: the FileEvents object must outlive every use of this hand-over.
  FileEvents& events;
  // Operations summed over all batches, while handOvers counts the batches themselves. Both are
  // atomic because a completion may run on another thread than the test's.
  std::atomic<uint64_t> notified{0};
  std::atomic<int> handOvers{0};
};

// Declaration order is construction order, and destruction runs the other way. events comes after
// the ledger, clouds and texts it is given, and before syncLinks, whose bound hand-over refers to
// it.
class FileEventsTest : public ::testing::Test {
 protected:
  FileEventsTest()
      : clouds(cloudPorts, fh.manager.hostCallbacks()),
        events(fh.manager, clouds, ledger, texts),
        syncLinks(fh.manager.hostCallbacks()),
        stateManager(states, ledger, syncLinks, fh.manager.hostCallbacks()) {
    // The fixture keeps no pointer to this hand-over, so its counters are out of reach here. The
    // concurrency test builds its own wiring to read them.
    syncLinks.fileOperations.bind(std::make_shared<HandOver>(events));
    events.registerMessages(fh.manager.handlers());
    events.bindTray(tray);
    // Each text is its key and a "#", so a notification shows which text it took and what
    // replaced the mark.
    for (const TextKeyInfo& info : kMainTextKeys) {
      // For example, the text for several removed files becomes
      // "$$$/FilesPanel/MultipleFilesRemoved #", and a batch of two shows it with "2" in place of
      // the mark.
      texts.setText(info.id, std::u16string(info.key) + u" #");
    }
  }
  // Returns the handler's status text, "Success" or "Failure". Success means the message was
  // taken, not that any of its events will be notified.
  std::u16string deliver(const std::u16string& cloudId, const std::u16string& body) {
    return fh.dispatch(u"sync.out.notify.job.fileevent", fileEvent(cloudId, body)).text;
  }
  // A failed ASSERT in a helper leaves the helper, not the calling test, which then runs on with
  // the failure recorded.
  void complete(const std::u16string& cloudId) {
    ASSERT_TRUE(stateManager.apply(cloudId, kMajorIdle, kMinorComplete));
  }

  FeatureHost fh;
  SilentCloudPorts cloudPorts;  // the public cloud is the user's one cloud
  PanelLocks locks;
  FileOperationLedger ledger{locks.recentlyChangedFiles};
  CloudSyncStates states;
  LocalizedTextTable texts;
  CloudModel clouds;
  FileEvents events;
  SyncLinks syncLinks;
  StateManager stateManager;
  std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
};

// The expected text depends on how many items there are, whether they are files, folders or both,
// and whether one kind of operation covers them all. A single item is named by the last part of
// its path, so "/T/new/" gives "new", while the context keeps the path as sent. In these cases the
// context has a path when all items are alike and were not deleted. The "a#1.txt" case shows that
// a mark inside a file name is left alone.
TEST_F(FileEventsTest, ABatchOfLocalOperationsGivesOneNotificationThatSumsItUp) {
  struct Case {
    const char* name;
    std::u16string events;
    std::u16string message;
    testing::Outline context;  // below "clickAction"
  } cases[] = {
      {"one created file",
       event(u"create", u"/T/docs/a.txt"),
       u"$$$/FilesPanel/FileOrFolderAdded_One a.txt",
       {{u"cloudId", kPublic}, {u"path", u"/T/docs/a.txt"}}},
      {"two deleted files",
       event(u"delete", u"/T/a") + event(u"delete", u"/T/b"),
       u"$$$/FilesPanel/MultipleFilesRemoved 2",
       {{u"cloudId", kPublic}}},
      {"a created file and folder",
       event(u"create", u"/T/a") + event(u"create", u"/T/d", u"local", u"is_folder=\"true\""),
       u"$$$/FilesPanel/MultipleItemsAdded 2",
       {{u"cloudId", kPublic}}},
      {"a creation and a deletion",
       event(u"create", u"/T/a") + event(u"delete", u"/T/b"),
       u"$$$/FilesPanel/MultipleItemsUpdated 2",
       {{u"cloudId", kPublic}}},
      {"a move names where it went",
       event(u"move", u"/T/old.txt", u"local", u"to=\"/T/new.txt\""),
       u"$$$/FilesPanel/FileOrFolderUpdated_One new.txt",
       {{u"cloudId", kPublic}, {u"path", u"/T/new.txt"}}},
      {"overwritten folders keep the last path",
       event(u"overwrite", u"/T/d1", u"local", u"is_folder=\"true\"") +
           event(u"overwrite", u"/T/d2", u"local", u"is_folder=\"true\"") +
           event(u"overwrite", u"/T/d3", u"local", u"is_folder=\"true\""),
       u"$$$/FilesPanel/MultipleFoldersUpdated 3",
       {{u"cloudId", kPublic}, {u"path", u"/T/d3"}}},
      {"one created folder",
       event(u"create", u"/T/new/", u"local", u"is_folder=\"true\""),
       u"$$$/FilesPanel/FileOrFolderAdded_One new",
       {{u"cloudId", kPublic}, {u"path", u"/T/new/"}}},
      {"an unknown operation counts as a creation",
       event(u"rename", u"/T/a#1.txt"),
       u"$$$/FilesPanel/FileOrFolderAdded_One a#1.txt",
       {{u"cloudId", kPublic}, {u"path", u"/T/a#1.txt"}}},
      {"a successful error type counts",
       event(u"delete", u"/T/a", u"local", u"err_type=\"success\""),
       u"$$$/FilesPanel/FileOrFolderRemoved_One a",
       {{u"cloudId", kPublic}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves the whole table and the tray keeps its records, so each case is measured
    // against the count before it.
    const size_t before = tray->shown().size();
    ASSERT_EQ(deliver(kPublic, c.events), u"Success");
    complete(kPublic);
    // A copy, so `record` below stays valid when the second completion runs.
    const auto shown = tray->shown();
    ASSERT_EQ(shown.size(), before + 1);
    const TrayNotificationData& record = shown.back();
    EXPECT_EQ(record.iconType, kTrayIconInfo);
    EXPECT_EQ(record.title, u"");
    EXPECT_EQ(record.message, c.message);
    EXPECT_EQ(record.onActionMessage, u"TrayNotificationClickedForFileOperation");
    const testing::ParsedPayload context = testing::parsePayload(record.context);
    EXPECT_EQ(context.rootName, u"clickAction");
    EXPECT_EQ(context.rows, c.context);
    // The completion emptied the batch: a second one notifies nothing.
    complete(kPublic);
    EXPECT_EQ(tray->shown().size(), before + 1);
  }
}

TEST_F(FileEventsTest, OnlySuccessfulFinishedLocalOperationsAreNotified) {
  // Five events that must not be notified: one not finished, one with an empty stage, one that
  // failed, and two that are not local. The empty side of the last counts as not local.
  ASSERT_EQ(deliver(kPublic, event(u"create", u"/T/before", u"local", u"", u"before") +
                                 event(u"create", u"/T/nostage", u"local", u"", u"") +
                                 event(u"create", u"/T/failed", u"local", u"err_type=\"denied\"") +
                                 event(u"delete", u"/T/remote", u"remote") +
                                 event(u"create", u"/T/remote2", u"")),
            u"Success");
  // The remote ones are recent; the unfinished and failed ones left no trace.
  const RecentFileSnapshot recent = ledger.recentFiles(kPublic);
  // Recent files do not depend on the side, so both events that are not local are listed, the
  // created path and the deleted one apart.
  EXPECT_EQ(recent.changed, std::vector<std::u16string>{u"/T/remote2"});
  EXPECT_EQ(recent.deleted, std::vector<std::u16string>{u"/T/remote"});
  // complete() asserts that the state change was applied, so the quiet tray below comes from the
  // empty tally and not from a completion that was refused.
  complete(kPublic);
  EXPECT_TRUE(tray->shown().empty());
  EXPECT_TRUE(fh.host.hasLogContaining(u"Recieved sync.out.notify.job.fileevent from Driftwell: "));
}

// One item whose event named no path has no name to put in the sentence, so nothing is shown
// rather than a sentence with a hole; two such items are still counted.
TEST_F(FileEventsTest, OneItemWithoutAPathGivesNoNotification) {
  ASSERT_EQ(deliver(kPublic, event(u"create", u"")), u"Success");
  complete(kPublic);
  EXPECT_TRUE(tray->shown().empty());
  EXPECT_TRUE(fh.host.hasLogContaining(u"No file-operation notification for an item without"));
  ASSERT_EQ(deliver(kPublic, event(u"create", u"") + event(u"create", u"")), u"Success");
  complete(kPublic);
  ASSERT_EQ(tray->shown().size(), 1u);
  // The count is 2 and not 3: the earlier item without a path left the tally with its own batch,
  // although nothing was shown for it.
  EXPECT_EQ(tray->shown()[0].message, u"$$$/FilesPanel/MultipleFilesAdded 2");
}

TEST_F(FileEventsTest, RecentFilesAreNewestFirstCappedAndLastUntilTheNextBatch) {
  std::u16string body;
  // Creates /T/f0 to /T/f149, so a higher number is a newer file.
  for (int i = 0; i < 150; ++i) body += event(u"create", u"/T/f" + IntToString(i));
  // A move is listed under its destination, so "/T/moved" is expected below and "/T/x" is not.
  body += event(u"move", u"/T/x", u"remote", u"to=\"/T/moved\"");
  body += event(u"delete", u"/T/gone");
  ASSERT_EQ(deliver(kPublic, body), u"Success");
  RecentFileSnapshot recent = ledger.recentFiles(kPublic);
  ASSERT_EQ(recent.changed.size(), FileOperationLedger::kRecentFilesKept);
  EXPECT_EQ(recent.changed.front(), u"/T/moved");
  EXPECT_EQ(recent.changed[1], u"/T/f149");
  // The newest entry is the move, followed by f149 down to f51, which are 99 files. That fills a
  // list of 100, and f50 and older have dropped out.
  EXPECT_EQ(recent.changed.back(), u"/T/f51");
  EXPECT_EQ(recent.deleted, std::vector<std::u16string>{u"/T/gone"});
  // The tally still counts every operation the cap dropped from the list.
  EXPECT_EQ(ledger.pending(kPublic).byOperation[kFileOperationCreate], 150u);

  // The menu keeps showing them after the batch completed, until the next event starts a batch.
  complete(kPublic);
  EXPECT_EQ(ledger.recentFiles(kPublic).changed.size(), FileOperationLedger::kRecentFilesKept);
  // This event is remote, yet it starts the new batch: both recent lists are emptied before it is
  // added, and the pending tally stays empty because remote events are not counted.
  ASSERT_EQ(deliver(kPublic, event(u"create", u"/T/first", u"remote")), u"Success");
  recent = ledger.recentFiles(kPublic);
  EXPECT_EQ(recent.changed, std::vector<std::u16string>{u"/T/first"});
  EXPECT_TRUE(recent.deleted.empty());
  EXPECT_TRUE(ledger.pending(kPublic).empty());
}

TEST_F(FileEventsTest, EventsOfNoCloudOfTheUserOrNoXmlChangeNothing) {
  // In turn: a cloud the user does not have, an empty cloud id, no cloud id element at all, and
  // markup that breaks off.
  for (const std::u16string& data :
       {fileEvent(u"p9", event(u"create", u"/T/a")), fileEvent(u"", event(u"create", u"/T/a")),
        std::u16string(u"<message><events>") + event(u"create", u"/T/a") + u"</events></message>",
        std::u16string(u"<message><cloudid>")}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(data));
    EXPECT_EQ(fh.dispatch(u"sync.out.notify.job.fileevent", data).text, u"Failure");
  }
  for (const char16_t* cloudId : {u"p9", u""}) {
    EXPECT_TRUE(ledger.pending(cloudId).empty());
    EXPECT_TRUE(ledger.recentFiles(cloudId).changed.empty());
  }
  // The engine's completion for such a cloud has no batch to hand over.
  stateManager.apply(u"p9", kMajorIdle, kMinorComplete);
  EXPECT_FALSE(ledger.syncCompleted(u"p9"));
  EXPECT_TRUE(tray->shown().empty());
}

TEST_F(FileEventsTest, TenThousandEventsInOneBatchGiveOneSummary) {
  std::u16string body;
  for (int i = 0; i < 10000; ++i) body += event(u"create", u"/T/f" + IntToString(i));
  ASSERT_EQ(deliver(kPublic, body), u"Success");
  complete(kPublic);
  const auto shown = tray->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, u"$$$/FilesPanel/MultipleFilesAdded 10000");
  // All ten thousand are created files, so the summary still carries a path, that of the last
  // event.
  EXPECT_EQ(testing::parsePayload(shown[0].context).rows,
            (testing::Outline{{u"cloudId", kPublic}, {u"path", u"/T/f9999"}}));
}

// Events with random operation words (some unknown), sides, outcomes and paths, and what the
// ledger must hold after them: the count of successful local ones and the newest changed path.
class RandomEvents {
 public:
  struct Event {
    std::u16string word;
    std::u16string path;
    bool local = false;
    bool succeeded = false;
  };
  // Draws one event and updates the expected totals with it, so every event drawn must also reach
  // the ledger, or be left out because it failed, for the two to agree.
  Event next() {
    static const std::u16string words[] = {u"create",    u"delete", u"move",
                                           u"overwrite", u"x",      u"Create"};
    // Braced initializers are evaluated left to right, so word, path, side and outcome are drawn
    // in a fixed order. About half the events are local and about three in four succeed.
    Event e{words[random_() % 6], u"/T/" + Int64ToString(static_cast<int64_t>(random_())),
            random_() % 2 == 0, random_() % 4 != 0};
    if (e.succeeded) {
      local += e.local ? 1 : 0;
      // Whatever is not "delete" counts as a change, unknown words included, since those are taken
      // as creations. The side does not matter here, though it does for `local`.
      if (e.word != u"delete") newestChanged = e.path;
    }
    return e;
  }
  uint64_t local = 0;
  std::u16string newestChanged;

 private:
  // The fixed seed gives the same events on every run, so a failure can be repeated.
  std::mt19937 random_{20240611};
};

TEST_F(FileEventsTest, RandomEventsAreCountedExactly) {
  RandomEvents random;
  // No completion runs between the two messages, so their 20000 events add up in one pending
  // tally.
  for (int message = 0; message < 2; ++message) {
    std::u16string body;
    for (int i = 0; i < 10000; ++i) {
      const RandomEvents::Event e = random.next();
      // Every event has a "to" equal to its path, so a move ends up under the same path as the
      // other changes and newestChanged needs no special case.
      body += event(
          e.word, e.path, e.local ? u"local" : u"remote",
          (e.succeeded ? u"" : u"err_type=\"io\"") + std::u16string(u" to=\"") + e.path + u"\"");
    }
    ASSERT_EQ(deliver(kPublic, body), u"Success");
  }
  EXPECT_EQ(ledger.pending(kPublic).total(), random.local);
  EXPECT_EQ(ledger.recentFiles(kPublic).changed.front(), random.newestChanged);
}

// A million of them, recorded in batches of ten thousand as the handler records a message: the
// ledger keeps counts and the newest paths only, and the counts stay exact.
TEST_F(FileEventsTest, AMillionRandomEventsKeepTheLedgerBoundedAndExact) {
  RandomEvents random;
  for (int batch = 0; batch < 100; ++batch) {
    std::vector<FileEventRecord> records;
    for (int i = 0; i < 10000; ++i) {
      const RandomEvents::Event e = random.next();
      // The records passed on below carry no outcome, so failed events have to be dropped here.
      // Remote ones are kept, because they still belong in the recent lists.
      if (!e.succeeded) continue;
      records.push_back({FileOperation{fileOperationCode(e.word), e.path, false}, e.local});
    }
    // Goes straight to the ledger without building and parsing markup, 100 batches of 10000 draws
    // each.
    ledger.recordEvents(kPublic, records);
  }
  EXPECT_EQ(ledger.pending(kPublic).total(), random.local);
  const RecentFileSnapshot recent = ledger.recentFiles(kPublic);
  EXPECT_EQ(recent.changed.size(), FileOperationLedger::kRecentFilesKept);
  // Deleted paths have the same cap as changed ones, in a list of their own.
  EXPECT_EQ(recent.deleted.size(), FileOperationLedger::kRecentFilesKept);
  EXPECT_EQ(recent.changed.front(), random.newestChanged);
  complete(kPublic);
  const auto shown = tray->shown();
  ASSERT_EQ(shown.size(), 1u);
  // The batch mixes creations, deletions and other operations, hence the general "items updated"
  // text with the full count.
  EXPECT_EQ(shown[0].message,
            u"$$$/FilesPanel/MultipleItemsUpdated " + Int64ToString(int64_t(random.local)));
}

TEST_F(FileEventsTest, UnboundTrayShowsNothingAndSaysSoOnce) {
  // Takes away the tray that the fixture bound, which must then receive nothing.
  events.bindTray(nullptr);
  for (int i = 0; i < 2; ++i) {
    deliver(kPublic, event(u"create", u"/T/a"));
    complete(kPublic);
  }
  // Counts the lines instead of searching for one, because the second skipped notification must
  // not be logged again.
  size_t skipped = 0;
  for (const auto& entry : fh.host.logs()) {
    skipped += entry.line.starts_with(u"Not bound yet, skipped: showPanelTrayNotification") ? 1 : 0;
  }
  EXPECT_EQ(skipped, 1u);
  EXPECT_TRUE(tray->shown().empty());
}

// File events, completions and menu reads race on the ledger's lock: every local event is
// notified exactly once, in one completion or in the tally the last one finds.
TEST(FileEventsConcurrency, EveryLocalEventIsNotifiedOnceAcrossRacingCompletions) {
  FeatureHost fh;
  SilentCloudPorts cloudPorts;
  PanelLocks locks;
  FileOperationLedger ledger{locks.recentlyChangedFiles};
  CloudSyncStates states;
  LocalizedTextTable texts;
  CloudModel clouds(cloudPorts, fh.manager.hostCallbacks());
  FileEvents events(fh.manager, clouds, ledger, texts);
  // Kept by the test as well as by the link, so the counters referred to below stay valid to the
  // end.
  auto handOver = std::make_shared<HandOver>(events);
  std::atomic<uint64_t>& notified = handOver->notified;
  std::atomic<int>& handOvers = handOver->handOvers;
  SyncLinks syncLinks(fh.manager.hostCallbacks());
  syncLinks.fileOperations.bind(handOver);
  StateManager stateManager(states, ledger, syncLinks, fh.manager.hostCallbacks());
  auto tray = std::make_shared<RecordingTray>();
  events.bindTray(tray);
  events.registerMessages(fh.manager.handlers());

  constexpr int kSenders = 4;
  constexpr int kMessages = 200;
  std::atomic<int> sendersDone{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSenders; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int m = 0; m < kMessages; ++m) {
        const std::u16string path = u"/T/" + IntToString(t) + u"-" + IntToString(m);
        // Each message holds two local events, a creation and a deletion of the same path.
        fh.dispatch(u"sync.out.notify.job.fileevent",
                    fileEvent(kPublic, event(u"create", path) + event(u"delete", path)));
      }
      ++sendersDone;
    });
  }
  threads.emplace_back([&] {
    // Completes over and over while the senders run, so batches are cut at arbitrary points
    // between their messages.
    while (sendersDone.load() < kSenders) {
      stateManager.apply(kPublic, kMajorIdle, kMinorComplete);
      const RecentFileSnapshot recent = ledger.recentFiles(kPublic);
      EXPECT_LE(recent.changed.size(), FileOperationLedger::kRecentFilesKept);
    }
  });
  for (std::thread& thread : threads) thread.join();
  // Events recorded after the racing thread's last completion are still pending, so one more
  // completion after the join collects them. Without it the total below could fall short.
  stateManager.apply(kPublic, kMajorIdle, kMinorComplete);
  // Two events in each of 4 times 200 messages make 1600. A lower sum would mean events lost
  // between batches, a higher one events handed over twice.
  EXPECT_EQ(notified.load(), uint64_t{2} * kSenders * kMessages);
  // One tray notification per batch handed over, none for an empty one.
  EXPECT_EQ(tray->shown().size(), static_cast<size_t>(handOvers.load()));
  EXPECT_GE(handOvers.load(), 1);
}

}  // namespace
}  // namespace filespanel
