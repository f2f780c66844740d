// Archiving and renaming sync folders on real trees: nothing in the way is ever replaced, and a
// rename that cannot happen reports who holds the folder's files.
#include "store/sync_folder_renames.h"

#include "folder_fixture.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using testing::FileHolder;
using testing::FolderTest;
using testing::readTree;
using testing::sameTree;
using testing::sampleTree;
using testing::Tree;
using testing::u16;
using testing::writeFile;
using testing::writeTree;

using SyncFolderRenamesTest = FolderTest;

// The number is found by looking at the disk, so the answer shifts as the test fills names: 1 at
// first, then 3 once a folder holds 1 and a file holds 2. With all hundred taken the answer is
// (100) itself, an occupied name, so a caller must not read the returned path as proof that it is
// free.
TEST_F(SyncFolderRenamesTest, ArchivedPathIsTheFirstFreeNumberUpToOneHundred) {
  const fs::path base = home() / "Tessary Files";
  EXPECT_EQ(archivedPathFor(u16(base)), u16(home() / "Tessary Files (archived) (1)"));
  fs::create_directories(home() / "Tessary Files (archived) (1)");
  writeFile(home() / "Tessary Files (archived) (2)", "a file counts as taken");
  // The trailing slash must not change the result: the archive name belongs beside the folder, not
  // inside it.
  EXPECT_EQ(archivedPathFor(u16(base) + u"/"), u16(home() / "Tessary Files (archived) (3)"));
  for (int n = 3; n <= 100; ++n) {
    fs::create_directories(home() / ("Tessary Files (archived) (" + std::to_string(n) + ")"));
  }
  EXPECT_EQ(archivedPathFor(u16(base)), u16(home() / "Tessary Files (archived) (100)"));
}

TEST_F(SyncFolderRenamesTest, ArchiveMovesTheFolderToTheFirstFreeNameAndGivesUpAfterOneHundred) {
  const fs::path base = home() / "Tessary Files";
  writeTree(base, sampleTree("mine"));
  writeTree(home() / "Tessary Files (archived) (1)", sampleTree("older"));
  ASSERT_TRUE(archiveFolder(u16(base)));
  EXPECT_FALSE(fs::exists(base));
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (archived) (2)"), sampleTree("mine")));
  EXPECT_TRUE(sameTree(readTree(home() / "Tessary Files (archived) (1)"), sampleTree("older")));

  writeTree(base, sampleTree("again"));
  // The first archive now holds (2) and the older folder (1), so filling 3 to 100 leaves no number
  // free.
  for (int n = 3; n <= 100; ++n) {
    fs::create_directories(home() / ("Tessary Files (archived) (" + std::to_string(n) + ")"));
  }
  // archivedPathFor still answers (100) here, so giving up has to leave the folder whole under its
  // own name.
  EXPECT_FALSE(archiveFolder(u16(base)));
  EXPECT_TRUE(sameTree(readTree(base), sampleTree("again")));
}

TEST_F(SyncFolderRenamesTest, RenameToAFreePathMovesTheTree) {
  writeTree(home() / "from", sampleTree("x"));
  std::u16string finalPath;
  ASSERT_TRUE(renamePathToPath(u16(home() / "from"), u16(home() / "to"), finalPath));
  EXPECT_EQ(finalPath, u16(home() / "to"));
  EXPECT_TRUE(sameTree(readTree(home() / "to"), sampleTree("x")));
  EXPECT_FALSE(fs::exists(home() / "from"));
  EXPECT_TRUE(sleeps().empty());
}

// Every case ends the same way: the call succeeds, the source lands at (archived) (1) beside the
// destination, and finalPath reports that place instead of the one asked for. Each case has its
// own work folder, so number 1 is free each time.
TEST_F(SyncFolderRenamesTest, AnOccupiedDestinationIsNeverReplaced) {
  struct Case {
    const char* name;
    bool folders;  // folders, or plain files (which a bare rename would overwrite)
    bool emptyDestination;
  };
  const Case cases[] = {{"folder onto folder", true, false},
                        {"folder onto empty folder", true, true},
                        {"file onto file", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = home() / c.name;
    const fs::path source = work / "source", destination = work / "Tessary Files";
    if (c.folders) {
      writeTree(source, sampleTree("moving"));
      // An empty Tree still creates the folder itself. POSIX rename silently replaces an empty
      // folder but fails on a filled one, so the two folder cases are not equivalent.
      writeTree(destination, c.emptyDestination ? Tree{} : sampleTree("staying"));
    } else {
      writeFile(source, "moving");
      writeFile(destination, "staying");
    }
    const Tree before = readTree(destination);
    // readTree gives an empty tree for a plain file, so the file case compares content read
    // separately.
    const std::string fileBefore = c.folders ? "" : testing::readFile(destination);
    std::u16string finalPath;
    ASSERT_TRUE(renamePathToPath(u16(source), u16(destination), finalPath));
    EXPECT_EQ(finalPath, u16(work / "Tessary Files (archived) (1)"));
    EXPECT_FALSE(fs::exists(source));
    if (c.folders) {
      EXPECT_TRUE(sameTree(readTree(destination), before));
      EXPECT_TRUE(sameTree(readTree(work / "Tessary Files (archived) (1)"), sampleTree("moving")));
    } else {
      EXPECT_EQ(testing::readFile(destination), fileBefore);
      EXPECT_EQ(testing::readFile(work / "Tessary Files (archived) (1)"), "moving");
    }
  }
  EXPECT_TRUE(logged(u"we will rename it with (archived) (no.)"));
}

TEST_F(SyncFolderRenamesTest, ARenameThatCannotHappenRetriesThenNamesTheHoldersOfItsFiles) {
  const fs::path other = home() / "other-fs";
  // A separate mount makes the rename fail for certain, without depending on permissions or
  // timing.
  if (!mountTmpfs(other, "4m")) GTEST_SKIP() << "cannot mount a tmpfs: " << mountRefusal();
  const fs::path source = home() / "Tessary Files";
  writeTree(source, sampleTree("held"));
  // An open descriptor does not stop a rename on Linux; the holder is here so that the search for
  // holders has a process to find.
  FileHolder holder(source / "docs" / "deep" / "c.txt");
  ASSERT_TRUE(holder.running());

  // Across file systems a rename can never succeed, so the caller is told to copy instead.
  std::u16string finalPath = u"unchanged";
  EXPECT_FALSE(renamePathToPath(u16(source), u16(other / "Tessary Files"), finalPath));
  EXPECT_EQ(finalPath, u"unchanged");
  EXPECT_TRUE(sameTree(readTree(source), sampleTree("held")));
  EXPECT_FALSE(fs::exists(other / "Tessary Files"));
  // Exactly one delay means two attempts in all.
  EXPECT_EQ(sleeps(), std::vector<Milliseconds>{kRenameRetryDelay});
  EXPECT_TRUE(
      logged(u"Our renamePathToPath api failed. We should try one more time after 500 "
             u"millisecods"));
  EXPECT_TRUE(logged(u"The fileName : " + u16(fs::canonical(source / "docs" / "deep" / "c.txt")) +
                     u" is locked by the process : "));
  // Here sleep is the name of the program that FileHolder runs, not the retry delay.
  EXPECT_TRUE(logged(u"sleep and therfore our rename api got failed"));
  EXPECT_TRUE(
      logged(u"Our TYF is locked and therefore not able to be renamed and we are trying "
             u"copy and delete operation in this case"));
}

}  // namespace
}  // namespace filespanel
