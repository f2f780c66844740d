// The stand-in engine's two-way mirror on real folders: changes cross both ways, renames stay
// renames, a conflict keeps both versions, and no race (a file held open for writing, a file
// renamed or written while it is copied, a target changed while it is replaced, a removed sync
// folder) loses a file.
#include "folder_mirror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "../store/folder_fixture.h"
#include "temp_home.h"
#include "unprivileged_child.h"

namespace filespanel::standin {
namespace {

namespace fs = std::filesystem;
using Kind = MirrorOperation::Kind;
using Side = MirrorOperation::Side;

// Besides recording counts, this lets a test act from inside a pass: the two hooks are called
// while the pass runs, so a test can change a folder at a chosen moment of a copy. An unset hook
// is skipped, and tests set theirs back to nullptr before the passes that should run undisturbed.
class Listener : public MirrorListener {
 public:
  void transfersPlanned(int items, int64_t) override { planned = items; }
  void copying(const std::string& path, int64_t done, int64_t total) override {
    if (whileCopying) whileCopying(path, done, total);
  }
  void installed(const std::string& path) override {
    if (whenInstalled) whenInstalled(path);
  }
  // The parameter hides the member of the same name, so `this->` is needed to store it.
  void itemFinished(int finished, int) override { this->finished = finished; }
  std::function<void(const std::string&, int64_t, int64_t)> whileCopying;
  std::function<void(const std::string&)> whenInstalled;
  // Each holds the last value reported, not a sum, so read them right after the pass they belong
  // to.
  int planned = 0, finished = 0;
};

class FolderMirrorTest : public ::testing::Test {
 protected:
  // The archive folder is deliberately not created here: the rename test takes its absence as
  // proof that nothing was removed.
  void SetUp() override {
    fs::create_directories(local());
    fs::create_directories(cloud());
  }
  fs::path local() const { return home.path() / "local"; }
  fs::path cloud() const { return home.path() / "cloud"; }
  fs::path archive() const { return home.path() / "archive"; }
  static void write(const fs::path& file, const std::string& text) {
    testing::writeFile(file, text);
  }
  static std::string read(const fs::path& file) { return testing::readFile(file); }
  // Every file below `root` with its content, scratch files included.
  static std::map<std::string, std::string> files(const fs::path& root) {
    std::map<std::string, std::string> found;
    for (const auto& [name, content] : testing::readTree(root)) {
      // readTree gives a folder the content "<dir>". Folders are dropped here, so two equal
      // results say nothing about empty folders left behind; tests that care check those with
      // fs::exists.
      if (content != "<dir>") found[name] = content;
    }
    return found;
  }
  // The default quota is 2^40 bytes, far above what the tests write, so only a test that passes
  // its own quota can hit it. Every call goes to the same mirror, so what one pass left in step is
  // the starting point of the next.
  MirrorPassResult pass(int64_t quota = int64_t{1} << 40) {
    return mirror.runPass(quota, failing, listener);
  }
  // All four fields must match exactly. Without `to`, only an operation with an empty target is
  // found, so a move has to be looked up with its new path.
  bool reported(const MirrorPassResult& r, Kind kind, Side side, const std::string& path,
                const std::string& to = "") {
    for (const MirrorOperation& op : r.operations) {
      if (op.kind == kind && op.side == side && op.path == path && op.to == to) return true;
    }
    return false;
  }

  // Must stay declared before `mirror`: members are initialized in order of declaration, and the
  // mirror's three paths are built from this one. The local and cloud folders themselves appear
  // only later, in SetUp.
  testing::TempHome home;
  FolderMirror mirror{local(), cloud(), archive()};
  std::map<std::string, MirrorItemError> failing;
  Listener listener;
};

TEST_F(FolderMirrorTest, NewChangedAndRemovedItemsCrossBothWays) {
  write(local() / "notes.txt", "local notes");
  write(local() / "docs/plan.md", "the plan");
  write(cloud() / "photo.jpg", "pixels");
  MirrorPassResult r = pass();
  EXPECT_EQ(r.outcome, MirrorPassResult::Outcome::kDone);
  EXPECT_EQ(files(local()), files(cloud()));
  EXPECT_EQ(read(cloud() / "docs/plan.md"), "the plan");
  EXPECT_TRUE(reported(r, Kind::kCreate, Side::kCloud, "notes.txt"));
  EXPECT_TRUE(reported(r, Kind::kCreate, Side::kCloud, "docs"));
  EXPECT_TRUE(reported(r, Kind::kCreate, Side::kLocal, "photo.jpg"));
  // "local notes" is 11 bytes, "the plan" 8 and "pixels" 6, so the cloud holds 25 bytes, counting
  // the file that was already there as well as the uploads.
  EXPECT_EQ(r.cloudBytes, 11 + 8 + 6);
  // Three files and the folder `docs` make four: a folder to be created counts as an item of its
  // own.
  EXPECT_EQ(listener.planned, 4);
  EXPECT_EQ(listener.finished, 4);
  EXPECT_TRUE(pass().operations.empty());  // in step: nothing to do

  // One change of each sort: an edit and a folder removal made locally must reach the cloud, while
  // a removal made in the cloud must reach the local side. The removed folder is reported both as
  // its file and as itself.
  write(local() / "notes.txt", "local notes, longer now");
  fs::remove(cloud() / "photo.jpg");
  fs::remove_all(local() / "docs");
  r = pass();
  EXPECT_TRUE(reported(r, Kind::kOverwrite, Side::kCloud, "notes.txt"));
  EXPECT_TRUE(reported(r, Kind::kDelete, Side::kLocal, "photo.jpg"));
  EXPECT_TRUE(reported(r, Kind::kDelete, Side::kCloud, "docs/plan.md"));
  EXPECT_TRUE(reported(r, Kind::kDelete, Side::kCloud, "docs"));
  EXPECT_EQ(files(local()),
            (std::map<std::string, std::string>{{"notes.txt", "local notes, longer now"}}));
  EXPECT_EQ(files(local()), files(cloud()));
  // What the user removed locally is kept in the cloud's archive.
  EXPECT_EQ(read(archive() / "docs/plan.md"), "the plan");
}

TEST_F(FolderMirrorTest, RenamesAndFolderMovesStayRenames) {
  write(local() / "a/report.txt", "report");
  write(cloud() / "c/data.bin", "data");
  pass();
  // One rename on each side, so both directions are covered. The renamed folder `c` is expected as
  // a move of the file in it, from c/data.bin to d/data.bin, after which the old folder must be
  // gone as well.
  fs::rename(local() / "a/report.txt", local() / "report-final.txt");
  fs::rename(cloud() / "c", cloud() / "d");
  const MirrorPassResult r = pass();
  EXPECT_TRUE(reported(r, Kind::kMove, Side::kCloud, "a/report.txt", "report-final.txt"));
  EXPECT_TRUE(reported(r, Kind::kMove, Side::kLocal, "c/data.bin", "d/data.bin"));
  EXPECT_EQ(files(local()), files(cloud()));
  EXPECT_EQ(read(cloud() / "report-final.txt"), "report");
  EXPECT_FALSE(fs::exists(local() / "c"));
  // A rename carried out as a removal and a new upload would leave the old cloud file in the
  // archive, so even the folder's existence would give it away.
  EXPECT_FALSE(fs::exists(archive()));  // a move removes nothing
}

TEST_F(FolderMirrorTest, AConflictKeepsBothVersionsOnBothSides) {
  write(local() / "doc.txt", "first");
  pass();
  write(local() / "doc.txt", "edited here");
  write(cloud() / "doc.txt", "edited elsewhere");
  // Two new files with one name: equal ones are taken as they are, different ones conflict too.
  write(local() / "same.txt", "same");
  write(cloud() / "same.txt", "same");
  write(local() / "new.txt", "mine");
  write(cloud() / "new.txt", "theirs");
  const MirrorPassResult r = pass();
  // The cloud's version keeps the name and the local one steps aside, with the suffix put before
  // the extension: doc.txt gives "doc (conflicted copy).txt". Equal new files get no copy, so four
  // differing versions and one shared file make five names.
  const std::map<std::string, std::string> expected{{"doc.txt", "edited elsewhere"},
                                                    {"doc (conflicted copy).txt", "edited here"},
                                                    {"same.txt", "same"},
                                                    {"new.txt", "theirs"},
                                                    {"new (conflicted copy).txt", "mine"}};
  EXPECT_EQ(files(local()), expected);
  EXPECT_EQ(files(cloud()), expected);
  EXPECT_TRUE(reported(r, Kind::kMove, Side::kLocal, "doc.txt", "doc (conflicted copy).txt"));
  // The copies made for a conflict must count as in step, or each further pass would find work
  // again.
  EXPECT_TRUE(pass().operations.empty());
}

TEST_F(FolderMirrorTest, AChangeWinsOverARemovalOnTheOtherSide) {
  write(local() / "kept.txt", "v1");
  write(local() / "f/inner.txt", "inner");
  pass();
  fs::remove(local() / "kept.txt");
  write(cloud() / "kept.txt", "v2 from elsewhere");
  // A removed folder that got a new file on the other side comes back with it.
  fs::remove_all(local() / "f");
  // The removal of `f` is judged file by file: added.txt is new in the cloud and brings the folder
  // back, while inner.txt was not changed there, so its removal still goes through and its content
  // lands in the archive.
  write(cloud() / "f/added.txt", "added");
  pass();
  EXPECT_EQ(read(local() / "kept.txt"), "v2 from elsewhere");
  EXPECT_EQ(read(local() / "f/added.txt"), "added");
  EXPECT_FALSE(fs::exists(cloud() / "f/inner.txt"));
  EXPECT_EQ(read(archive() / "f/inner.txt"), "inner");
  EXPECT_EQ(files(local()), files(cloud()));
}

TEST_F(FolderMirrorTest, AFileHeldOpenForWritingWaitsUntilItIsClosed) {
  write(local() / "busy.log", "half written");
  write(local() / "read.txt", "being read");
  // Held by the test's own process across the first pass. O_APPEND makes the later write land
  // behind the existing text, so the final content shows that the file was taken whole after
  // closing.
  const int writer = ::open((local() / "busy.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Only writers make a file wait: this one is open for reading the whole time and must still be
  // copied in the first pass.
  testing::FileHolder reader(local() / "read.txt");  // another process, reading only
  ASSERT_TRUE(reader.running());
  MirrorPassResult r = pass();
  EXPECT_FALSE(fs::exists(cloud() / "busy.log"));
  EXPECT_EQ(read(cloud() / "read.txt"), "being read");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], (MirrorItemError{"busy.log", "local_err", "file_locked", true}));

  ASSERT_EQ(::write(writer, " and done", 9), 9);
  ::close(writer);
  r = pass();
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(read(cloud() / "busy.log"), "half written and done");
}

TEST_F(FolderMirrorTest, AFileRenamedOrWrittenWhileItIsCopiedIsCopiedAsItEnds) {
  const std::string big(300 * 1024, 'x');  // several chunks, so the copy is seen half done
  write(local() / "big.bin", big);
  listener.whileCopying = [&](const std::string&, int64_t done, int64_t) {
    // The hook acts only if progress is reported at exactly 65536 bytes. If the mirror's progress
    // steps change so that this value is skipped, the rename never happens and the checks below
    // fail.
    if (done == 64 * 1024) fs::rename(local() / "big.bin", local() / "renamed.bin");
  };
  MirrorPassResult r = pass();
  EXPECT_TRUE(r.operations.empty());
  EXPECT_TRUE(files(cloud()).empty());  // neither the old name nor a partial copy
  listener.whileCopying = nullptr;
  pass();
  EXPECT_EQ(files(cloud()), (std::map<std::string, std::string>{{"renamed.bin", big}}));

  listener.whileCopying = [&](const std::string&, int64_t done, int64_t) {
    // The temporary stream is closed at the end of the statement, so no writer is left when the
    // copy goes on. What the pass has to notice is the change of the file itself, not an open
    // handle.
    if (done == 64 * 1024) std::ofstream(local() / "grown.bin", std::ios::app) << "more";
  };
  write(local() / "grown.bin", big);
  pass();
  EXPECT_FALSE(fs::exists(cloud() / "grown.bin"));
  listener.whileCopying = nullptr;
  pass();
  // The whole file is copied afresh: 307200 bytes plus the 4 appended ones, with nothing kept from
  // the abandoned attempt.
  EXPECT_EQ(read(cloud() / "grown.bin"), big + "more");
  EXPECT_EQ(files(local()), files(cloud()));
}

TEST_F(FolderMirrorTest, ATargetChangedWhileItIsReplacedIsKept) {
  write(local() / "shared.txt", "start");
  pass();
  const std::string local2(200 * 1024, 'L');
  write(local() / "shared.txt", local2);
  listener.whileCopying = [&](const std::string&, int64_t done, int64_t) {
    // By now the pass has already chosen to overwrite the cloud's file, so it must notice this
    // newer version before putting its copy in place.
    if (done == 64 * 1024) write(cloud() / "shared.txt", "changed in the cloud meanwhile");
  };
  pass();
  listener.whileCopying = nullptr;
  pass();
  // Both versions are on both sides, whatever names they ended under.
  for (const fs::path& root : {local(), cloud()}) {
    std::multiset<std::string> contents;
    for (const auto& [name, text] : files(root)) contents.insert(text);
    EXPECT_EQ(contents.count(local2), contents.size() - 1) << root;
    EXPECT_EQ(contents.count("changed in the cloud meanwhile"), 1u) << root;
  }
  EXPECT_EQ(files(local()), files(cloud()));
}

// The other side's file written while the copy is under way, in place or renamed over it from a
// temporary, whether that side had the file before or not: both versions end on both sides.
TEST_F(FolderMirrorTest, AFileWrittenOnTheOtherSideWhileItsCopyIsUnderWayKeepsBoth) {
  const struct {
    const char* name;
    bool existedBefore, renamedIn;
  } cases[] = {{"new on both sides", false, false},
               {"new on both sides, renamed in", false, true},
               {"changed on both sides, renamed in", true, true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own file, f1.txt to f3.txt, while those of earlier rounds stay in the
    // folders. The contents differ too: the large text is made of 'b', 'c' or 'd', and the small
    // one ends with the file's name, so counting cannot mix up rounds.
    const std::string name = "f" + std::to_string(++round) + ".txt";
    if (c.existedBefore) {
      write(local() / name, "before");
      pass();
    }
    const std::string big(200 * 1024, static_cast<char>('a' + round));
    const std::string meanwhile = "written in the cloud meanwhile " + name;
    write(local() / name, big);
    listener.whileCopying = [&](const std::string& path, int64_t done, int64_t) {
      // The path is checked because the hook is called for whichever item is being copied, and
      // only this round's file may trigger the write.
      if (path != name || done != 64 * 1024) return;
      const fs::path target = cloud() / name;
      // Writing in place changes the target under its name, whereas the rename below swaps in a
      // different file in one step. The mirror has to notice both.
      if (!c.renamedIn) return write(target, meanwhile);
      write(cloud() / ("." + name + ".partial"), meanwhile);
      fs::rename(cloud() / ("." + name + ".partial"), target);
    };
    pass();
    listener.whileCopying = nullptr;
    // Settling may take more than one pass, for instance to carry a conflict copy across; the test
    // fixes only the end state, not the number of passes.
    for (int i = 0; i < 3; ++i) pass();
    EXPECT_EQ(files(local()), files(cloud()));
    std::multiset<std::string> contents;
    for (const auto& [file, text] : files(cloud())) contents.insert(text);
    // The local text may end under more than one name, so at least one copy is asked for, while
    // the cloud's text must be there exactly once.
    EXPECT_GE(contents.count(big), 1u);
    EXPECT_EQ(contents.count(meanwhile), 1u);
  }
}

// A version written over the copy just put in place, before the pass notes the two sides as in
// step, is a change of its own: the next pass takes it across instead of leaving the sides apart.
TEST_F(FolderMirrorTest, AFileWrittenOverACopyJustInPlaceIsSyncedToo) {
  write(local() / "f.txt", "from this computer");
  listener.whenInstalled = [&](const std::string& path) {
    if (path != "f.txt") return;
    write(cloud() / ".f.txt.partial", "written in the cloud right after");
    fs::rename(cloud() / ".f.txt.partial", cloud() / "f.txt");
  };
  pass();
  listener.whenInstalled = nullptr;
  pass();
  // The local file has not changed since it was copied, so the cloud's version simply replaces it
  // under the same name.
  EXPECT_EQ(read(local() / "f.txt"), "written in the cloud right after");
  EXPECT_EQ(files(local()), files(cloud()));
}

TEST_F(FolderMirrorTest, AFullCloudStopsUploadsButNotDownloads) {
  write(local() / "large.bin", std::string(100, 'a'));
  write(cloud() / "small.txt", "0123456789");
  // The 100-byte upload cannot fit into 50, while the download needs no cloud space. The total
  // therefore stays at the 10 bytes of small.txt; with a quota of 200 both fit, at 110 bytes.
  const MirrorPassResult r = pass(/*quota=*/50);
  EXPECT_TRUE(r.quotaExceeded);
  EXPECT_FALSE(fs::exists(cloud() / "large.bin"));
  EXPECT_EQ(read(local() / "small.txt"), "0123456789");
  EXPECT_EQ(r.cloudBytes, 10);
  EXPECT_FALSE(pass(/*quota=*/200).quotaExceeded);
  EXPECT_EQ(files(local()), files(cloud()));
}

TEST_F(FolderMirrorTest, AMissingSyncFolderRemovesNothingAndARestoreRefillsIt) {
  write(local() / "a.txt", "a");
  write(local() / "sub/b.txt", "b");
  pass();
  fs::remove_all(local());
  // With both files known from the first pass, a vanished root looks like the removal of
  // everything in it. The pass has to stop with this outcome instead of carrying those removals to
  // the cloud.
  EXPECT_EQ(pass().outcome, MirrorPassResult::Outcome::kLocalFolderMissing);
  EXPECT_EQ(files(cloud()).size(), 2u);
  EXPECT_FALSE(fs::exists(local()));  // not brought back by the pass itself

  fs::create_directories(local());
  // Needed before the next pass: with the journal kept, the new empty folder would read as the
  // user having removed both files, and the cloud's copies would go. Once it is forgotten, they
  // count as new and are downloaded.
  mirror.forgetJournal();
  pass();
  EXPECT_EQ(files(local()), files(cloud()));
  EXPECT_EQ(files(cloud()).size(), 2u);
}

TEST_F(FolderMirrorTest, AnItemToldToFailIsReportedAndLeftAlone) {
  write(local() / "blocked.psd", "layers");
  write(local() / "fine.txt", "fine");
  // The map's key is the item's path, and the error stored under it is what the pass reports.
  // Other items go on as usual, and clearing the map is enough for the next pass to take the
  // blocked file.
  failing["blocked.psd"] = {"blocked.psd", "local_err", "asset_too_large", true};
  const MirrorPassResult r = pass();
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].code, "asset_too_large");
  EXPECT_EQ(files(cloud()), (std::map<std::string, std::string>{{"fine.txt", "fine"}}));
  failing.clear();
  EXPECT_TRUE(pass().errors.empty());
  EXPECT_EQ(files(local()), files(cloud()));
}

TEST_F(FolderMirrorTest, WhatCannotBeReadIsNeverTakenAsRemoved) {
  const fs::path work = home.path() / "work";
  testing::handToUnprivileged(home.path(), work);
  // Run without privileges because root is not held back by permission bits, so the modes set
  // below would have no effect. Failed checks come back as text, and the test passes if there is
  // none. The child uses a mirror of its own over `work`, not the fixture's.
  const std::string failures = testing::runUnprivileged([&](testing::ChildChecks& check) {
    FolderMirror m(work / "local", work / "cloud", work / "archive");
    write(work / "local/secret/plans.txt", "plans");
    write(work / "local/open.txt", "open");
    m.runPass(int64_t{1} << 30, failing, listener);
    check.expect(read(work / "cloud/secret/plans.txt") == "plans", "first pass copied");

    ::chmod((work / "local/secret").c_str(), 0);
    // With mode 0 the folder still shows in its parent but cannot be listed, so plans.txt is out
    // of sight. That must give one error for the folder, not a removal in the cloud.
    MirrorPassResult r = m.runPass(int64_t{1} << 30, failing, listener);
    check.expect(read(work / "cloud/secret/plans.txt") == "plans", "unreadable folder kept");
    check.expect(
        r.errors.size() == 1 && r.errors[0].type == "access_denied" && r.errors[0].path == "secret",
        "the folder is reported");

    ::chmod((work / "local").c_str(), 0500);
    // Mode 0500 still allows listing and entering the sync folder but not writing in it. The pass
    // must refuse as a whole here, rather than report single items.
    r = m.runPass(int64_t{1} << 30, failing, listener);
    check.expect(r.outcome == MirrorPassResult::Outcome::kLocalFolderInaccessible, "refused");
    check.expect(read(work / "cloud/open.txt") == "open", "nothing removed");
    ::chmod((work / "local").c_str(), 0700);
    ::chmod((work / "local/secret").c_str(), 0700);
  });
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace filespanel::standin

namespace filespanel::standin {
namespace {

TEST_F(FolderMirrorTest, NamesUpToTheLimitSyncBothWaysAndKeepBothVersionsInAConflict) {
  const struct {
    const char* label;
    std::string name;
  } names[] = {
      {"226 bytes", std::string(222, 'a') + ".txt"},
      {"228 bytes", std::string(224, 'b') + ".txt"},
      {"255 bytes", std::string(251, 'c') + ".txt"},
      {"255 bytes without an extension", std::string(255, 'd')},
      // Two-byte characters: a cut name must not end inside one.
      {"254 bytes of UTF-8",
       [] {
         std::string n;
         while (n.size() < 250) n += "\xc3\xa9";
         return n + ".md";
       }()},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.label);
    write(local() / c.name, std::string("here: ") + c.label);
    // The prefix is 11 bytes long and replaces the first 11 bytes of the name, so the cloud's file
    // has a different name of the same length: 255 bytes stay 255.
    write(cloud() / ("from-cloud-" + c.name.substr(11)), std::string("there: ") + c.label);
  }
  pass();
  EXPECT_EQ(files(local()), files(cloud()));
  // Five names, each with a local and a cloud file, make ten on either side; a name that failed to
  // cross would lower the count.
  EXPECT_EQ(files(local()).size(), 2 * std::size(names));

  // Both sides change the longest name: the copy's name is cut to fit and both versions stay.
  const std::string longest = std::string(251, 'c') + ".txt";
  // The suffix " (conflicted copy)" takes 18 bytes, so added to this 255-byte name it would give
  // 273, over the limit of 255. The stem has to be shortened to make room.
  write(local() / longest, "changed here");
  write(cloud() / longest, "changed there");
  pass();
  EXPECT_EQ(files(local()), files(cloud()));
  std::set<std::string> versions;
  for (const auto& [name, content] : files(local())) {
    EXPECT_LE(name.size(), 255u) << name;
    // Picks out the two conflicting versions by how their text begins; the files of the first pass
    // begin with "here: " or "there: ".
    if (content.rfind("changed", 0) == 0) versions.insert(content);
  }
  EXPECT_EQ(versions, (std::set<std::string>{"changed here", "changed there"}));
  for (const auto& [name, content] : files(local())) {
    // Scratch files are listed by files() too, so one left behind by a pass would show up here.
    EXPECT_FALSE(FolderMirror::isScratchName(fs::path(name).filename().string())) << name;
  }
}

TEST_F(FolderMirrorTest, AFolderSwappedForALinkToOutsideNeverBringsItsFilesIn) {
  const fs::path outside = home.path() / "outside";
  std::map<std::string, std::string> secrets;
  for (int i = 0; i < 40; ++i) {
    secrets["secret" + std::to_string(i) + ".txt"] = "OUTSIDE SECRET";
    // The outside folder has a `deeper` of its own, like docs, so a path such as docs/deeper leads
    // outside as well while the link is in place. All the files share one text, so a single
    // comparison finds any of them under whatever name.
    secrets["deeper/key" + std::to_string(i) + ".txt"] = "OUTSIDE SECRET";
  }
  for (const auto& [name, content] : secrets) write(outside / name, content);
  write(local() / "docs/a.txt", "inside a");
  write(local() / "docs/deeper/b.txt", "inside b");
  pass();
  ASSERT_EQ(read(cloud() / "docs/a.txt"), "inside a");

  // The folder is swapped for a link to the outside folder and back, half a millisecond each way,
  // while passes run.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fs::path docs = local() / "docs", real = local() / "docs.real";
    // The flag is read only between rounds, so a round once begun puts the real folder back before
    // the thread ends. After the join, `docs` is the real folder again and the last pass runs
    // undisturbed.
    while (!stop.load()) {
      if (::rename(docs.c_str(), real.c_str()) == 0) {
        ::symlink(outside.c_str(), docs.c_str());
        ::usleep(500);
        ::unlink(docs.c_str());
        ::rename(real.c_str(), docs.c_str());
      }
      ::usleep(500);
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int passes = 0;
  while (std::chrono::steady_clock::now() < until) {
    pass();
    ++passes;
  }
  stop = true;
  swapper.join();
  pass();
  // Makes sure the race was really tried: a few slow passes could miss the moments when the link
  // is in place.
  EXPECT_GT(passes, 20);
  for (const fs::path& root : {cloud(), archive(), local()}) {
    for (const auto& [name, content] : files(root)) {
      EXPECT_NE(content, "OUTSIDE SECRET") << root / name;
    }
  }
  // Nothing may be changed or removed through the link either, so the outside folder must still
  // hold exactly its 80 files.
  EXPECT_EQ(files(outside), secrets);
  EXPECT_EQ(read(local() / "docs/a.txt"), "inside a");
  EXPECT_EQ(read(local() / "docs/deeper/b.txt"), "inside b");
}

}  // namespace
}  // namespace filespanel::standin
