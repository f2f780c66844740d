// The favorite and folder-icon requests on their own: a frame manager against the recording host,
// a real filesync.db in a temporary home with the current user's cloud rows, and real folders.
#include "sync/fsui_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "fault_vfs.h"
#include "feature_host.h"
#include "payload_outline.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::Outline;

// Sends favorite and folder-icon requests through the manager, then reads the outcome in two
// places: the messages the recording host collected and the favorite flag the store keeps per
// cloud. The two move together for a cloud that has a row: a create that goes out leaves the flag
// at no, a destroy puts it back to yes, and a create that finds no is refused. Helpers parse the
// sent documents into rows, so whole requests can be compared. Some tests swap in an unconnected
// link, an unopened store or a failing read to see which requests still go out.
constexpr const char16_t* kCloud = u"C1";
constexpr const char16_t* kOtherCloud = u"C2";
constexpr const char16_t* kCreate = u"fsui.in.request.favorite.create";
constexpr const char16_t* kDestroy = u"fsui.in.request.favorite.destroy";
constexpr const char16_t* kIcon = u"fsui.in.request.customfoldericon.create";

class FSUIManagerTest : public ::testing::Test {
 protected:
  // The folder has to exist on disk, because creates and icon calls refuse a missing path.
  // Registering the handlers is what lets a test dispatch the engine's answers to the manager.
  FSUIManagerTest() {
    std::filesystem::create_directories(home.path() / kFolderName);
    folder = home.u16(kFolderName);
    fsui.registerMessages(fh.manager.handlers());
  }
  // The store is opened here rather than in the constructor: ASSERT_TRUE returns from its
  // function, which a constructor doesn't allow, and a derived fixture's members are built by now.
  // No favorite flag is set for either row, and a fresh row reads yes.
  void SetUp() override {
    ASSERT_TRUE(store->initDatabase());
    store->setCurrentUser(u"me@example.com", u"u1", u"type1");
    ASSERT_TRUE(store->addNewRecordInUserBucketMappingTable(kCloud, u"Cloud", u"u1_C1", u"on"));
    ASSERT_TRUE(
        store->addNewRecordInUserBucketMappingTable(kOtherCloud, u"Other", u"u1_C2", u"off"));
  }

  // The requests of one type that went to the sync engine, each checked to travel under its
  // type's name, as parsed documents.
  std::vector<testing::ParsedPayload> requests(const std::u16string& type) const {
    // Counts run from the host's last clear, so a second create in the same test gives 2, not 1. A
    // document that fails to parse is reported but still returned, which keeps the size equal to
    // the number of messages sent.
    std::vector<testing::ParsedPayload> parsed;
    for (const auto& sent : fh.host.sentNamed(type)) {
      EXPECT_EQ(sent.targetId, u"DRFW");
      parsed.push_back(testing::parsePayload(sent.data));
      EXPECT_TRUE(parsed.back().parsed);
      EXPECT_EQ(parsed.back().rootName, u"message");
    }
    return parsed;
  }
  // The request's fields with the fresh request id checked and blanked, for comparing outlines.
  static Outline withoutRequestId(Outline rows) {
    // The rows were passed by value, so blanking works on a copy and the caller's parsed request
    // keeps its id.
    for (auto& [name, text] : rows) {
      if (name != u"requestid") continue;
      // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
      EXPECT_EQ(text.size(), 38u) << "a braced GUID";
      text.clear();
    }
    return rows;
  }
  // A favorite request's fields, with the request id blanked.
  static Outline favoriteRows(const char16_t* type, const std::u16string& path) {
    return Outline{{u"type", type}, {u"requestid", u""}, {u"path", path}};
  }
  // Use this only for a cloud that has a row. Anything but kFound fails the test, so an unreadable
  // flag can't pass for an empty one.
  std::u16string favoriteFlag(const std::u16string& cloudId) const {
    std::u16string flag;
    EXPECT_EQ(store->getFavoriteForCloudId(cloudId, flag), StoreRead::kFound);
    return flag;
  }
  // Level, tag and the whole line must match exactly; a line that merely starts with the text
  // isn't counted.
  size_t logCount(int32_t level, const std::u16string& tag, const std::u16string& line) const {
    size_t n = 0;
    for (const auto& entry : fh.host.logs()) {
      n += entry.level == level && entry.tag == tag && entry.line == line ? 1 : 0;
    }
    return n;
  }

  // Characters that must be escaped in a document, to show the path travels unchanged.
  static constexpr const char* kFolderName = "Tessary Files & <'Co'>";

  // Members are built in this order and destroyed in reverse. The directory therefore exists
  // before the store does, and the manager goes away before the host and store it was given.
  testing::TempHome home;
  FeatureHost fh;
  std::u16string folder;
  std::unique_ptr<FileSyncDataManager> store =
      std::make_unique<FileSyncDataManager>(fh.manager.hostCallbacks());
  FSUIManager fsui{fh.manager, fh.links, *store};
};

TEST_F(FSUIManagerTest, AFavoriteIsRequestedOnceUntilItIsDestroyed) {
  EXPECT_TRUE(fsui.createFavorite(folder, kCloud));
  auto created = requests(kCreate);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(withoutRequestId(created[0].rows), favoriteRows(kCreate, folder));
  // The flag reads the opposite way from what one might expect: no means the create has been sent,
  // yes means it is still owed. The second cloud keeps its yes because the flag belongs to one
  // cloud only.
  EXPECT_EQ(favoriteFlag(kCloud), u"no");
  EXPECT_EQ(favoriteFlag(kOtherCloud), u"yes");

  EXPECT_FALSE(fsui.createFavorite(folder, kCloud));
  EXPECT_EQ(requests(kCreate).size(), 1u);
  EXPECT_EQ(logCount(kLogInfo, u"FSUIManager", u"Favorite already exist for cloudID = C1"), 1u);

  EXPECT_TRUE(fsui.destroyFavorite(folder, kCloud));
  auto destroyed = requests(kDestroy);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(withoutRequestId(destroyed[0].rows), favoriteRows(kDestroy, folder));
  EXPECT_EQ(favoriteFlag(kCloud), u"yes");

  EXPECT_TRUE(fsui.createFavorite(folder, kCloud));
  // The host isn't cleared in this test, so 2 is the first create plus this one. The destroy in
  // between is what allowed it.
  EXPECT_EQ(requests(kCreate).size(), 2u);
  EXPECT_EQ(favoriteFlag(kCloud), u"no");
}

TEST_F(FSUIManagerTest, OnlyAStoredNoCountsAsRequested) {
  struct Case {
    const char16_t* stored;
    bool sends;
  };
  // The comparison is exact and case-sensitive: "No" sends a request just as an empty or unknown
  // text does.
  for (const Case& c : {Case{u"no", false}, Case{u"yes", true}, Case{u"No", true}, Case{u"", true},
                        Case{u"maybe", true}}) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.stored));
    fh.host.clear();
    ASSERT_TRUE(store->setFavoriteForCloudId(kCloud, c.stored));
    EXPECT_EQ(fsui.createFavorite(folder, kCloud), c.sends);
    EXPECT_EQ(requests(kCreate).size(), c.sends ? 1u : 0u);
    // The flag ends at no in both branches: a sent create writes it, and the refused one found it
    // there.
    EXPECT_EQ(favoriteFlag(kCloud), u"no");
  }
  // A cloud without a row has no flag to read, which counts as still to request.
  fh.host.clear();
  EXPECT_TRUE(fsui.createFavorite(folder, u"unknown-cloud"));
  EXPECT_EQ(requests(kCreate).size(), 1u);
}

// A flag that cannot be read may say the favorite was asked for: it is not asked for again.
class FSUIManagerReadFaultTest : public FSUIManagerTest {
 protected:
  testing::FaultVfs vfs;  // made before SetUp opens the store, so its connection uses it
};

TEST_F(FSUIManagerReadFaultTest, AFlagThatCannotBeReadIsNotRequestedAgain) {
  EXPECT_TRUE(fsui.createFavorite(folder, kCloud));
  // The fault is armed only after the first create has stored its no, so it hits the second
  // create's look at the flag.
  vfs.arm(testing::FaultVfs::Kind::kRead, 1, SQLITE_IOERR_READ, false);
  EXPECT_FALSE(fsui.createFavorite(folder, kCloud));
  // The stored no would refuse the second create even without a fault. Only this check shows that
  // the read really failed.
  EXPECT_TRUE(vfs.fired());
  // Disarmed before the flag is read below, since favoriteFlag needs a working read.
  vfs.disarm();
  EXPECT_EQ(requests(kCreate).size(), 1u);
  EXPECT_EQ(favoriteFlag(kCloud), u"no");
}

TEST_F(FSUIManagerTest, NothingIsSentForAMissingFolderOrAnEmptyCloudId) {
  const std::u16string missing = home.u16("gone");
  // Each refusal has a single cause: first a real folder with an empty id, then a real id with a
  // missing folder.
  EXPECT_FALSE(fsui.createFavorite(folder, u""));
  EXPECT_FALSE(fsui.createFavorite(missing, kCloud));
  EXPECT_FALSE(fsui.setOnlineFolderIcon(missing));
  EXPECT_FALSE(fsui.setOfflineFolderIcon(missing));
  EXPECT_TRUE(fh.host.sent().empty());
  // The refused create left the flag for the folder's real request.
  EXPECT_EQ(favoriteFlag(kCloud), u"yes");
}

TEST_F(FSUIManagerTest, ADestroyIsSentEvenForAGoneFolderAndAnEmptyIdStoresNothing) {
  // A destroy writes yes, so the row starts at no. If the empty id matched this row, the flag
  // would flip and the check below would show it.
  ASSERT_TRUE(store->setFavoriteForCloudId(kCloud, u"no"));
  EXPECT_TRUE(fsui.destroyFavorite(folder, u""));
  EXPECT_EQ(favoriteFlag(kCloud), u"no");
  EXPECT_EQ(favoriteFlag(kOtherCloud), u"yes");

  const std::u16string gone = home.u16("moved away");
  EXPECT_TRUE(fsui.destroyFavorite(gone, kOtherCloud));
  const auto destroyed = requests(kDestroy);
  ASSERT_EQ(destroyed.size(), 2u);
  EXPECT_EQ(withoutRequestId(destroyed[0].rows), favoriteRows(kDestroy, folder));
  EXPECT_EQ(withoutRequestId(destroyed[1].rows), favoriteRows(kDestroy, gone));
}

TEST_F(FSUIManagerTest, EveryIconCallSendsItsIconAndEveryRequestHasItsOwnId) {
  EXPECT_TRUE(fsui.setOnlineFolderIcon(folder));
  EXPECT_TRUE(fsui.setOfflineFolderIcon(folder));
  // The online icon is asked for again and sent again, where a second favorite create would be
  // refused by its flag.
  EXPECT_TRUE(fsui.setOnlineFolderIcon(folder));
  const auto icons = requests(kIcon);
  ASSERT_EQ(icons.size(), 3u);
  const auto iconRows = [&](const char16_t* icon) {
    return Outline{
        {u"type", kIcon}, {u"requestid", u""}, {u"path", folder}, {u"predefinedicon", icon}};
  };
  EXPECT_EQ(withoutRequestId(icons[0].rows), iconRows(u"online"));
  EXPECT_EQ(withoutRequestId(icons[1].rows), iconRows(u"offline"));
  EXPECT_EQ(withoutRequestId(icons[2].rows), iconRows(u"online"));

  // The results are ignored here because the totals below fail if either request doesn't go out.
  fsui.createFavorite(folder, kCloud);
  fsui.destroyFavorite(folder, kCloud);
  std::set<std::u16string> ids;
  for (const auto& sent : fh.host.sent()) {
    const auto parsed = testing::parsePayload(sent.data);
    for (const auto& [name, text] : parsed.rows) {
      if (name == u"requestid") ids.insert(text);
    }
  }
  // Three icon requests, one create and one destroy make five. The set drops duplicates, so five
  // ids for five messages means none was reused.
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(fh.host.sent().size(), 5u);
}

TEST_F(FSUIManagerTest, TheEngineAnswersPortNamesTheCloudFirst) {
  FolderDecorations& port = fsui.decorations();
  // The port takes the cloud id first and the folder second, the reverse of the manager's own
  // methods. Both are strings, so a mix-up would compile; the path row checked below would expose
  // it.
  port.setFolderIconOnline(kCloud, folder);
  port.setFolderIconOffline(kCloud, folder);
  port.createFavorite(kCloud, folder);
  const auto icons = requests(kIcon);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].rows.back(),
            (std::pair<std::u16string, std::u16string>{u"predefinedicon", u"online"}));
  EXPECT_EQ(icons[1].rows.back(),
            (std::pair<std::u16string, std::u16string>{u"predefinedicon", u"offline"}));
  const auto created = requests(kCreate);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].rows.back(), (std::pair<std::u16string, std::u16string>{u"path", folder}));
  EXPECT_EQ(favoriteFlag(kCloud), u"no");
}

TEST_F(FSUIManagerTest, BeforeTheHostIsConnectedNothingIsSentOrMarked) {
  // Only the links differ from the fixture's: the manager and the open store are the same, so the
  // refusals come from the missing connection.
  HostLinks unconnected(fh.manager);
  FSUIManager early(fh.manager, unconnected, *store);
  EXPECT_FALSE(early.createFavorite(folder, kCloud));
  EXPECT_FALSE(early.setOnlineFolderIcon(folder));
  EXPECT_FALSE(early.setOfflineFolderIcon(folder));
  // A destroy needs the connection but not the store: it fails here and succeeds below with an
  // unopened store.
  EXPECT_FALSE(early.destroyFavorite(folder, kCloud));
  EXPECT_TRUE(fh.host.sent().empty());
  // The create is still owed once the sender exists.
  EXPECT_EQ(favoriteFlag(kCloud), u"yes");

  // A store that is not open cannot tell whether the favorite was asked for already, so it is
  // not asked again; a destroy still goes out.
  FileSyncDataManager unopened(fh.manager.hostCallbacks());
  FSUIManager storeless(fh.manager, fh.links, unopened);
  EXPECT_FALSE(storeless.createFavorite(folder, kCloud));
  EXPECT_TRUE(storeless.destroyFavorite(folder, kCloud));
  EXPECT_EQ(requests(kCreate).size(), 0u);
  EXPECT_EQ(requests(kDestroy).size(), 1u);
}

TEST_F(FSUIManagerTest, FavoriteAnswersAreLoggedAndAcknowledgedWhateverTheyCarry) {
  // Starting from no makes a handler that changed the flag visible at the end, for instance one
  // that reset it on a failure or a destroy answer.
  ASSERT_TRUE(store->setFavoriteForCloudId(kCloud, u"no"));
  struct Case {
    const char16_t* name;
    const char16_t* data;
    const char16_t* logLine;
  };
  // Complete, cut-off, non-XML and empty data are all logged as they come behind a fixed prefix.
  // Empty data leaves just the prefix.
  for (const Case& c : {
           Case{u"fsui.out.response.favorite.create",
                u"<message><status>success</status></message>",
                u"CreateFavoriteResponseFromWelldrift....<message><status>success</status>"
                u"</message>"},
           Case{u"fsui.out.response.favorite.create", u"<message><status>failure",
                u"CreateFavoriteResponseFromWelldrift....<message><status>failure"},
           Case{u"fsui.out.response.favorite.destroy", u"not xml at all",
                u"DestroyFavoriteResponseFromWelldrift....not xml at all"},
           Case{u"fsui.out.response.favorite.destroy", u"",
                u"DestroyFavoriteResponseFromWelldrift...."},
       }) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.logLine));
    EXPECT_EQ(fh.dispatch(c.name, c.data).text, u"Success");
    // The host keeps its logs across cases. The count is still 1 because each case produces a
    // different line.
    EXPECT_EQ(logCount(kLogInfo, u"FilesAppUIDriftwellMessageProcessor", c.logLine), 1u);
  }
  // The flag records the request, not the engine's answer.
  EXPECT_EQ(favoriteFlag(kCloud), u"no");
  EXPECT_TRUE(fh.host.sent().empty());
}

using FSUIManagerConcurrencyTest = FSUIManagerTest;

TEST_F(FSUIManagerConcurrencyTest, CreatesRacingForOneCloudSendOneRequest) {
  constexpr int kRounds = 40;
  constexpr int kThreads = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    fh.host.clear();
    // Without this reset the no left by the previous round would refuse all four threads. It also
    // runs before any thread starts, so a failed assertion can't return past an unjoined one.
    ASSERT_TRUE(store->setFavoriteForCloudId(kCloud, u"yes"));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> sentBy{0};
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        // The latch holds each thread until all four have arrived, so the creates overlap as much
        // as possible.
        start.arrive_and_wait();
        if (fsui.createFavorite(folder, kCloud)) ++sentBy;
      });
    }
    // The threads hold references to this round's latch and counter, so they must finish before
    // the counter is read and the round's scope ends.
    for (auto& thread : threads) thread.join();
    // One thread wins and the other three get false. This holds only if reading the flag and
    // marking it act as one step; otherwise two threads could both see yes and both send.
    EXPECT_EQ(sentBy.load(), 1);
    EXPECT_EQ(requests(kCreate).size(), 1u);
  }
}

}  // namespace
}  // namespace filespanel
