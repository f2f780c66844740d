/*
 * Runs the path, rename, copy, delete and hidden-list functions on real files below a temporary
 * home, then checks both the disk and the lines they log. The fixture points the utility log sink
 * at a recorder, so a test acts first and searches the recorded lines afterwards. Tests that
 * depend on permission bits hand a work folder to an unprivileged user and run their body through
 * runUnprivileged, because root is not held back by those bits. Checks made there are gathered in
 * ChildChecks and come back as text, which the parent expects to be empty.
 */
#include "foundation/file_utils.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/log_sink.h"
#include "log_format.h"
#include "recording_host.h"
#include "temp_home.h"
#include "unprivileged_child.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using testing::ChildChecks;
using testing::RecordingHost;
using testing::TempHome;

// Expected values are built as fs::path and turned into UTF-16 here, the form in which the tested
// functions take and return paths.
std::u16string u16(const fs::path& path) { return standin::fromUtf8(path.string()); }

// Makes the parent folders first, since an ofstream creates a file but no folder. The stream is a
// temporary that closes at the end of its statement, so the next call already finds the content in
// the file.
void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as an empty string, so comparing with non-empty text also proves that the
// file exists.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Uses lstat, so a link would report its own mode and not that of its target. The mask drops the
// file type bits and keeps the permissions. A failure gives 0, which matches none of the modes
// expected below.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Each test gets a fresh home and recorder. gtest calls TearDown before it destroys the fixture,
// so the sink is cleared while host_ still exists.
class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { setUtilityLogSink(RecordingHost::logCallback()); }
  void TearDown() override { setUtilityLogSink(nullptr); }
  // Level and text must match in the same line. The level is compared exactly but the text may sit
  // anywhere in the line, so a test can give just the part that matters.
  bool logged(int level, const std::u16string& text) const {
    for (const auto& line : host_.logs()) {
      if (line.level == level && line.line.find(text) != std::u16string::npos) return true;
    }
    return false;
  }

  TempHome home_;
  RecordingHost host_;
};

// The environment changes between the calls, so each call has to read it again; a value remembered
// from the first block would fail the later ones.
TEST_F(FileUtilsTest, KnownFoldersComeFromHomeXdgAndTheProgramFilesSetting) {
  std::u16string path;
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kUserProfile, path));
  EXPECT_EQ(path, home_.u16());
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kLocalAppData, path));
  EXPECT_EQ(path, u16(home_.dataHome()));
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kRoamingAppData, path));
  EXPECT_EQ(path, u16(home_.configHome()));

  // Unset or relative XDG values fall back below the home; one trailing separator goes.
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // The extra separator must vanish both from the home itself and from the paths built on it: a
  // HOME of "/h/" gives "/h/.config", not "/h//.config".
  setenv("HOME", (home_.path().string() + "/").c_str(), 1);
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kLocalAppData, path));
  EXPECT_EQ(path, home_.u16() + u"/.local/share");
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kRoamingAppData, path));
  EXPECT_EQ(path, home_.u16() + u"/.config");
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kUserProfile, path));
  EXPECT_EQ(path, home_.u16());

  unsetenv("FILESPANEL_PROGRAM_FILES");
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kProgramFilesCommon, path));
  EXPECT_EQ(path, u"/opt");
  setenv("FILESPANEL_PROGRAM_FILES", (home_.path().string() + "/programs/").c_str(), 1);
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kProgramFilesCommon, path));
  EXPECT_EQ(path, home_.u16() + u"/programs");
  // Environment variables belong to the whole process, so this one is removed again for the tests
  // that run after this one.
  unsetenv("FILESPANEL_PROGRAM_FILES");
}

// Each row sends one input through three functions. For "/a/b//" they give the normalized path
// "/a/b", the parent "/a" and the name "b".
TEST_F(FileUtilsTest, PathHelpers) {
  struct Case {
    const char* name;
    std::u16string input, normalized, parent, fileName;
    bool normalizes, hasParent;
  };
  // A bare name has an empty parent and still counts as having one, while the root normalizes to
  // itself but has no parent to cut back to. Only the empty path fails to normalize.
  const Case cases[] = {
      {"trailing separators", u"/a/b//", u"/a/b", u"/a", u"b", true, true},
      {"root", u"/", u"/", u"/", u"/", true, false},
      {"top level", u"/a", u"/a", u"/", u"a", true, true},
      {"bare name", u"name", u"name", u"", u"name", true, true},
      {"backslash is a name character", u"/a\\b", u"/a\\b", u"/", u"a\\b", true, true},
      {"empty", u"", u"", u"", u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string path = c.input;
    EXPECT_EQ(NormalizePathSeparators(path), c.normalizes);
    EXPECT_EQ(path, c.normalized);
    // NormalizePathSeparators edits its argument in place, so the raw input is restored to let
    // RemoveFileSpec face the trailing separators itself.
    path = c.input;
    EXPECT_EQ(RemoveFileSpec(path), c.hasParent);
    // After a refusal the content of path is left open; the parent column of those rows is not
    // compared.
    if (c.hasParent) {
      EXPECT_EQ(path, c.parent);
    }
    EXPECT_EQ(GetFileNameFromPath(c.input), c.fileName);
  }
  // The rows without a parent, root and empty, are the ones that lead to this line.
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to remove file spec error: "));
}

TEST_F(FileUtilsTest, AppendPathStaysBelowTheFolder) {
  struct Case {
    const char* name;
    std::u16string folder, name_;
    bool ok;
    std::u16string joined;
  };
  // Parent references are judged by whole component: "..b" and "c.." are ordinary names, while a
  // component that is exactly ".." is refused wherever it stands. A leading separator in the name
  // does not restart at the root, so "/a" with "/etc/passwd" gives "/a/etc/passwd".
  const Case cases[] = {
      {"plain", u"/a", u"b", true, u"/a/b"},
      {"folder with separator", u"/a/", u"b/c", true, u"/a/b/c"},
      {"leading separator stays below", u"/a", u"/etc/passwd", true, u"/a/etc/passwd"},
      {"root folder", u"/", u"b", true, u"/b"},
      {"dots inside a name are fine", u"/a", u"..b/c..", true, u"/a/..b/c.."},
      {"parent component refused", u"/a", u"../b", false, u""},
      {"inner parent component refused", u"/a", u"b/../../c", false, u""},
      {"empty name", u"/a", u"", false, u""},
      {"empty folder", u"", u"b", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker text shows that a refused call leaves the output argument alone, rather than
    // clearing it or storing a partial path.
    std::u16string joined = u"unchanged";
    EXPECT_EQ(AppendPath(c.folder, c.name_, joined), c.ok);
    EXPECT_EQ(joined, c.ok ? c.joined : u"unchanged");
  }
}

TEST_F(FileUtilsTest, CreateDirectoryPathMakesParentsAndRefusesAFile) {
  const fs::path deep = home_.path() / "x" / "y" / "z";
  EXPECT_TRUE(CreateDirectoryPath(u16(deep)));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(CreateDirectoryPath(u16(deep)));  // already there
  writeFile(home_.path() / "file", "x");
  // A file blocks the path both as its last component and as a parent of it. The "already there"
  // success above holds for folders only.
  EXPECT_FALSE(CreateDirectoryPath(u16(home_.path() / "file")));
  EXPECT_FALSE(CreateDirectoryPath(u16(home_.path() / "file" / "below")));
  EXPECT_TRUE(host_.hasLogContaining(u"SHCreateDirectoryEx failed. Error: "));
  EXPECT_FALSE(CreateDirectoryPath(u""));
}

TEST_F(FileUtilsTest, RenameReplacesAnExistingFileAndLogsAFailure) {
  writeFile(home_.path() / "from", "new");
  writeFile(home_.path() / "to", "old");
  EXPECT_TRUE(RenamePath(u16(home_.path() / "from"), u16(home_.path() / "to")));
  EXPECT_EQ(readFile(home_.path() / "to"), "new");
  EXPECT_FALSE(fs::exists(home_.path() / "from"));

  // The 2 in the expected line is ENOENT, the error of a rename whose source is missing.
  EXPECT_FALSE(RenamePath(u16(home_.path() / "missing"), u16(home_.path() / "other")));
  EXPECT_TRUE(logged(kLogError, u"Failed to rename path '" + u16(home_.path() / "missing") +
                                    u"' to '" + u16(home_.path() / "other") + u"'. LastError: 2"));
}

TEST_F(FileUtilsTest, RenameWithoutReplaceKeepsAnyExistingDestination) {
  const fs::path root = home_.path();
  writeFile(root / "from", "new");
  writeFile(root / "to", "old");
  fs::create_directories(root / "folder");
  fs::create_directories(root / "empty");
  // A file, and an empty folder (which rename(2) alone would replace), both stay as they were.
  EXPECT_FALSE(RenamePathWithoutReplace(u16(root / "from"), u16(root / "to")));
  // Needs its own check because rename(2) accepts a folder onto an empty folder, so a plain rename
  // would succeed here and the source folder would be gone.
  EXPECT_FALSE(RenamePathWithoutReplace(u16(root / "folder"), u16(root / "empty")));
  EXPECT_EQ(readFile(root / "to"), "old");
  EXPECT_EQ(readFile(root / "from"), "new");
  EXPECT_TRUE(fs::is_directory(root / "folder"));
  EXPECT_TRUE(logged(kLogError, u"'. LastError: " + standin::fromUtf8(std::to_string(EEXIST))));

  // The same source folder moves once the destination name is free, which shows that the refusal
  // above came from the existing destination.
  EXPECT_TRUE(RenamePathWithoutReplace(u16(root / "folder"), u16(root / "moved")));
  EXPECT_TRUE(fs::is_directory(root / "moved"));
  EXPECT_FALSE(fs::exists(root / "folder"));
}

TEST_F(FileUtilsTest, ResolvePathFollowsLinksOfTheExistingPartOnly) {
  // The home may itself be reached through a link, so its canonical form is taken first; otherwise
  // the resolved results could differ from the expected ones in their leading part.
  const fs::path root = fs::canonical(home_.path());
  fs::create_directories(root / "real" / "inner");
  fs::create_directory_symlink(root / "real", root / "link");
  struct Case {
    std::string given, expected;
  };
  // In the third row "link" exists and becomes "real", while "not-yet/deeper/.." does not exist
  // and is shortened by name alone to "not-yet". In the last row the two ".." climb from
  // "real/inner" to the root, and "real" is entered again.
  const Case cases[] = {
      {"link/inner", "real/inner"},
      {"link/inner/../inner//", "real/inner"},
      {"link/not-yet/deeper/..", "real/not-yet"},
      {"real/./inner/../../real", "real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::u16string resolved;
    ASSERT_TRUE(ResolvePath(u16(root / c.given), resolved));
    EXPECT_EQ(resolved, u16(root / c.expected));
  }
  // A relative or empty path is refused, and the output must keep its former value.
  std::u16string untouched = u"kept";
  EXPECT_FALSE(ResolvePath(u"relative/path", untouched));
  EXPECT_FALSE(ResolvePath(u"", untouched));
  EXPECT_EQ(untouched, u"kept");
}

TEST_F(FileUtilsTest, IsDirectoryPathFollowsLinks) {
  fs::create_directories(home_.path() / "folder");
  fs::create_directory_symlink(home_.path() / "folder", home_.path() / "link");
  writeFile(home_.path() / "file", "x");
  EXPECT_TRUE(IsDirectoryPath(u16(home_.path() / "folder")));
  // A link to a folder counts as a folder here, unlike in DeleteDirectory, which refuses such a
  // link as its argument.
  EXPECT_TRUE(IsDirectoryPath(u16(home_.path() / "link")));
  EXPECT_FALSE(IsDirectoryPath(u16(home_.path() / "file")));
  EXPECT_FALSE(IsDirectoryPath(u16(home_.path() / "missing")));
  EXPECT_FALSE(IsDirectoryPath(u""));
}

TEST_F(FileUtilsTest, SameOrInsideComparesWholeComponents) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;
    bool inside;
  };
  // "/a/bc" begins with the text "/a/b" but is a sibling, so a bare prefix comparison would get
  // that row wrong. A trailing separator on either side changes nothing, and a relative or empty
  // path is inside no folder, not even the root.
  const Case cases[] = {
      {u"/a/b", u"/a/b", true},   {u"/a/b/", u"/a/b", true},  {u"/a/b/c", u"/a/b/", true},
      {u"/a/bc", u"/a/b", false}, {u"/a", u"/a/b", false},    {u"/anything", u"/", true},
      {u"", u"/a", false},        {u"relative", u"/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::toDisplayUtf8(c.path) + " in " + standin::toDisplayUtf8(c.folder));
    EXPECT_EQ(IsSameOrInsidePath(c.path, c.folder), c.inside);
  }
}

TEST_F(FileUtilsTest, RenameRefusedForPermissionsSucceedsAfterTheRepair) {
  const fs::path work = home_.path() / "work";
  testing::handToUnprivileged(home_.path(), work);
  const std::string failures = testing::runUnprivileged([&](ChildChecks& check) {
    // Moving a folder to another parent rewrites its "..", which needs write rights on it.
    fs::create_directories(work / "a" / "locked");
    fs::create_directories(work / "b");
    writeFile(work / "a" / "locked" / "file", "data");
    // Mode 0500 takes the owner's write right from the folder that is to be moved, so the first
    // rename attempt is refused and the repair has to run.
    chmod((work / "a" / "locked").c_str(), 0500);
    check.expect(RenamePath(u16(work / "a" / "locked"), u16(work / "b" / "moved")),
                 "rename after repair");
    check.expect(readFile(work / "b" / "moved" / "file") == "data", "content moved");
    // The mask looks at the owner's bits only. All three must be set after the move, so the rights
    // given by the repair stay on the folder.
    check.expect((modeOf(work / "b" / "moved") & 0700) == 0700, "owner rights given");
    check.expect(logged(kLogInfo, u"Trying to set administrative permissions."), "first line");
    check.expect(logged(kLogInfo, u"Trying to back up folder '" + u16(work / "a" / "locked") +
                                      u"' after setting permissions"),
                 "second line");

    // When the repair cannot help (the parent refuses), the second failure is reported.
    fs::create_directories(work / "c" / "inner");
    // Here it is the parent that lacks the write right, and taking "inner" out of "c" changes the
    // parent's entries. The 13 in the line expected below is EACCES.
    chmod((work / "c").c_str(), 0500);
    check.expect(!RenamePath(u16(work / "c" / "inner"), u16(work / "b" / "inner")),
                 "rename out of a locked parent fails");
    check.expect(logged(kLogError, u"Failed to rename path '" + u16(work / "c" / "inner") +
                                       u"' to '" + u16(work / "b" / "inner") + u"'. LastError: 13"),
                 "failure line");
    // Gives the owner write access back, so that the contents of the folder can be removed when
    // the temporary home is cleaned up.
    chmod((work / "c").c_str(), 0700);
  });
  EXPECT_EQ(failures, "");
}

TEST_F(FileUtilsTest, RenameAcrossFileSystemsFailsSoTheCallerCopies) {
  // The mount lives in a private mount namespace of this test's own process, so it disappears
  // with the process whatever happens.
  const fs::path mountPoint = home_.path() / "other-fs";
  fs::create_directories(mountPoint);
  // The order matters: the new namespace comes first, then every mount in it is made private, and
  // only then is the tmpfs mounted, since on a shared mount it would spread to the original
  // namespace. The chain stops at the first failure, so errno in the skip message belongs to that
  // call.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=8m") != 0) {
    GTEST_SKIP() << "this test may not mount a tmpfs here: " << strerror(errno);
  }
  writeFile(home_.path() / "tree" / "a", "a");
  writeFile(home_.path() / "tree" / "sub" / "b", "b");
  // rename(2) cannot move anything between file systems and reports EXDEV. The copy and the delete
  // that follow are the two steps a caller takes instead.
  EXPECT_FALSE(RenamePath(home_.u16(u"tree"), u16(mountPoint / "tree")));
  EXPECT_TRUE(logged(kLogError, u"'. LastError: " + standin::fromUtf8(std::to_string(EXDEV))));
  ASSERT_TRUE(CopyDirectory(home_.u16(u"tree"), u16(mountPoint / "tree")));
  EXPECT_EQ(readFile(mountPoint / "tree" / "sub" / "b"), "b");
  EXPECT_TRUE(DeleteDirectory(home_.u16(u"tree"), true, true));
  EXPECT_FALSE(fs::exists(home_.path() / "tree"));
  // A folder that serves as a mount point cannot be removed, so the tmpfs is detached before the
  // home goes. MNT_DETACH works even if something in it is still in use.
  umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST_F(FileUtilsTest, CopyFileReplacesAReadOnlyDestinationAndCreatesItsFolder) {
  const fs::path work = home_.path() / "work";
  testing::handToUnprivileged(home_.path(), work);
  const std::string failures = testing::runUnprivileged([&](ChildChecks& check) {
    writeFile(work / "source", "fresh");
    chmod((work / "source").c_str(), 0640);
    writeFile(work / "target", "stale");
    // Mode 0444 makes a plain open for writing fail for this unprivileged owner, so the copy must
    // get past the read-only file to succeed.
    chmod((work / "target").c_str(), 0444);
    check.expect(CopyFileFromSourceToDestination(u16(work / "source"), u16(work / "target")),
                 "copy onto read-only");
    check.expect(readFile(work / "target") == "fresh", "replaced");
    // The mode comes from the source, 0640, and not from the 0444 of the file that was replaced.
    check.expect(modeOf(work / "target") == 0640, "source's rights, writable");

    // Neither "new" nor "new/sub" exists, so the copy has to create both levels.
    check.expect(CopyFileFromSourceToDestination(u16(work / "source"), u16(work / "new/sub/t")),
                 "copy into a new folder");
    check.expect(readFile(work / "new/sub/t") == "fresh", "copied into the new folder");
  });
  EXPECT_EQ(failures, "");

  EXPECT_FALSE(CopyFileFromSourceToDestination(home_.u16(u"missing"), home_.u16(u"x")));
  EXPECT_TRUE(logged(kLogError, u"Source file does not exist in CopyFileFromSourceToDestination"));
  // A link planted at the destination is replaced, never written through.
  writeFile(home_.path() / "outside", "keep");
  writeFile(home_.path() / "src", "copy");
  fs::create_symlink(home_.path() / "outside", home_.path() / "planted");
  EXPECT_TRUE(CopyFileFromSourceToDestination(home_.u16(u"src"), home_.u16(u"planted")));
  EXPECT_EQ(readFile(home_.path() / "outside"), "keep");
  EXPECT_FALSE(fs::is_symlink(home_.path() / "planted"));
  EXPECT_EQ(readFile(home_.path() / "planted"), "copy");
}

TEST_F(FileUtilsTest, CopyDirectoryMergesOverwritesAndCopiesLinksAsLinks) {
  const fs::path source = home_.path() / "source";
  const fs::path target = home_.path() / "target";
  writeFile(source / "same", "from source");
  writeFile(source / "sub" / "deep" / "file", "deep");
  // A leading dash, quotes and a line break are all legal in a name; code that passed it through a
  // command line or a line-based list would misread it.
  writeFile(source / "-dash 'quote\" \nline", "hostile");
  writeFile(home_.path() / "outside" / "secret", "outside");
  fs::create_symlink(home_.path() / "outside", source / "link-out");
  fs::create_symlink("loop", source / "sub" / "loop");  // a link to itself
  // Following this link would lead back into the source folder and descend without end, so the
  // copy must reproduce it as a link.
  fs::create_directory_symlink("..", source / "sub" / "up");
  writeFile(target / "same", "old");
  writeFile(target / "only-in-target", "kept");

  ASSERT_TRUE(CopyDirectory(u16(source), u16(target)));
  EXPECT_EQ(readFile(target / "same"), "from source");
  EXPECT_EQ(readFile(target / "only-in-target"), "kept");
  EXPECT_EQ(readFile(target / "sub" / "deep" / "file"), "deep");
  EXPECT_EQ(readFile(target / "-dash 'quote\" \nline"), "hostile");
  // The stored link text is compared, not what it leads to: an absolute target stays absolute, and
  // "loop" and ".." stay relative, so the copies refer to places within the new tree.
  ASSERT_TRUE(fs::is_symlink(target / "link-out"));
  EXPECT_EQ(fs::read_symlink(target / "link-out"), home_.path() / "outside");
  EXPECT_EQ(fs::read_symlink(target / "sub" / "loop"), "loop");
  EXPECT_EQ(fs::read_symlink(target / "sub" / "up"), "..");

  // A missing destination is created; a source that is not a folder is refused.
  ASSERT_TRUE(CopyDirectory(u16(source / "sub"), u16(home_.path() / "fresh" / "copy")));
  EXPECT_EQ(readFile(home_.path() / "fresh" / "copy" / "deep" / "file"), "deep");
  EXPECT_FALSE(CopyDirectory(u16(source / "same"), u16(home_.path() / "other")));
}

TEST_F(FileUtilsTest, CopyDirectoryRefusesADestinationInsideTheSource) {
  writeFile(home_.path() / "tree" / "file", "x");
  // Copying a tree into itself would add entries to the very tree being read. The folder itself is
  // refused as a destination just like one below it.
  EXPECT_FALSE(CopyDirectory(home_.u16(u"tree"), home_.u16(u"tree/inside")));
  EXPECT_FALSE(CopyDirectory(home_.u16(u"tree"), home_.u16(u"tree")));
  EXPECT_FALSE(fs::exists(home_.path() / "tree" / "inside" / "file"));
}

TEST_F(FileUtilsTest, TreeCopyStopsAtTheFirstFailureAndKeepsWhatWasCopied) {
  const fs::path source = home_.path() / "source";
  writeFile(source / "first", "copied");
  // A FIFO is not a file that can be copied (and opening it must not block the copy).
  fs::create_directories(source / "sub");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here; a copy that
  // simply opened it would hang the test.
  ASSERT_EQ(mkfifo((source / "sub" / "pipe").c_str(), 0600), 0);
  const fs::path target = home_.path() / "target";
  fs::create_directories(target);
  EXPECT_FALSE(CopyDirectoryTree(u16(source), u16(target), true));
  // The root is listed in full before its sub-folder, so its file was copied first.
  EXPECT_EQ(readFile(target / "first"), "copied");
  EXPECT_FALSE(fs::exists(target / "sub" / "pipe"));
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to copy '"));
  // A missing source is a failure even though the destination exists, not a successful copy of
  // nothing.
  EXPECT_FALSE(CopyDirectoryTree(home_.u16(u"missing"), u16(target), true));
}

TEST_F(FileUtilsTest, TreeCopyRepairsAReadOnlyDestinationOnlyWhenAsked) {
  const fs::path work = home_.path() / "work";
  testing::handToUnprivileged(home_.path(), work);
  const std::string failures = testing::runUnprivileged([&](ChildChecks& check) {
    writeFile(work / "source" / "file", "new");
    writeFile(work / "source" / "sub" / "inner", "inner");
    writeFile(work / "target" / "file", "old");
    chmod((work / "target").c_str(), 0500);  // nothing can be created in it
    // With the folder at 0500 and the file at 0444, both ways of replacing the file are closed:
    // writing into it, and creating a new one under its name.
    chmod((work / "target" / "file").c_str(), 0444);
    // The last argument permits the repair. The refused run comes first, so the second run starts
    // from the same rights and differs only in that argument.
    check.expect(!CopyDirectoryTree(u16(work / "source"), u16(work / "target"), false),
                 "no repair: refused");
    check.expect(readFile(work / "target" / "file") == "old", "untouched without repair");
    check.expect(CopyDirectoryTree(u16(work / "source"), u16(work / "target"), true),
                 "repair: copied");
    check.expect(readFile(work / "target" / "file") == "new", "overwritten");
    check.expect(readFile(work / "target" / "sub" / "inner") == "inner", "folder created");
  });
  EXPECT_EQ(failures, "");
}

TEST_F(FileUtilsTest, DeleteFileTreatsMissingAsDeletedAndNeverFollowsLinks) {
  EXPECT_TRUE(DeleteFilePath(home_.u16(u"missing"), false));
  writeFile(home_.path() / "target", "keep");
  fs::create_symlink(home_.path() / "target", home_.path() / "link");
  fs::create_symlink(home_.path() / "gone", home_.path() / "dangling");
  EXPECT_TRUE(DeleteFilePath(home_.u16(u"link"), false));
  EXPECT_TRUE(DeleteFilePath(home_.u16(u"dangling"), false));
  // fs::exists on the path follows links and would report the dangling one as missing even if it
  // were still there. symlink_status looks at the link itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_.path() / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home_.path() / "dangling")));
  EXPECT_EQ(readFile(home_.path() / "target"), "keep");
  // A folder is not a file; the failure goes to the caller's logger when one is given.
  fs::create_directories(home_.path() / "folder");
  // Permission to clear read-only does not turn this into a folder removal: the call still fails
  // and the folder stays.
  EXPECT_FALSE(DeleteFilePath(home_.u16(u"folder"), true, RecordingHost::logCallback()));
  EXPECT_TRUE(
      host_.hasLogContaining(u"Failed to delete file: '" + home_.u16(u"folder") + u"' LastError:"));
  EXPECT_TRUE(fs::is_directory(home_.path() / "folder"));
}

TEST_F(FileUtilsTest, DeleteDirectoryClearsReadOnlyOnlyWhenAsked) {
  const fs::path work = home_.path() / "work";
  testing::handToUnprivileged(home_.path(), work);
  const std::string failures = testing::runUnprivileged([&](ChildChecks& check) {
    // Removing a name needs write access to the folder that holds it, not to the file. In each
    // tree "plain" can therefore go at once, while "locked/file" can go only after "locked" has
    // been made writable.
    auto makeTree = [&](const fs::path& root) {
      writeFile(root / "plain", "x");
      writeFile(root / "locked" / "file", "x");
      chmod((root / "locked").c_str(), 0500);  // its names cannot be removed
    };
    makeTree(work / "kept");
    std::vector<std::u16string> failed;
    check.expect(!DeleteDirectory(u16(work / "kept"), true, false, failed), "without option");
    check.expect(fs::exists(work / "kept" / "locked" / "file"), "read-only entry stays");
    check.expect(!fs::exists(work / "kept" / "plain"), "the rest goes");
    // The order is part of the check: contents come before their folder. One file that stays
    // behind keeps "locked" from being removed, and that in turn keeps "kept", so a single cause
    // gives three entries. Folders carry a prefix, files do not.
    const std::vector<std::u16string> expected{
        u16(work / "kept" / "locked" / "file"),
        u"RemoveDirectoryFailed:" + u16(work / "kept" / "locked"),
        u"RemoveDirectoryFailed:" + u16(work / "kept")};
    check.expect(failed == expected, "failure list");
    check.expect(logged(kLogWarning,
                        u"File " + u16(work / "kept" / "locked" / "file") + u" failed to delete"),
                 "file line");
    // Error 39 is ENOTEMPTY on Linux: the folder could not go because "locked" is still in it.
    check.expect(
        logged(kLogInfo, u"Failed to remove directory " + u16(work / "kept") + u" Error 39"),
        "folder line");

    makeTree(work / "gone");
    // Now the top folder is read-only as well, so rights have to be repaired at two levels of the
    // tree.
    chmod((work / "gone").c_str(), 0500);
    check.expect(DeleteDirectory(u16(work / "gone"), true, true), "with option");
    check.expect(!fs::exists(work / "gone"), "everything removed");
    // The attribute is the mode in decimal: octal 0500 is 5 * 64 = 320.
    check.expect(logged(kLogTrace, u"Directory '" + u16(work / "gone") +
                                       u"' is with read-only. Its attribute is: '320'"),
                 "read-only folder line");
    check.expect(logged(kLogInfo, u"Successfully deleted directory from path: " +
                                      u16(work / "gone") + u". Recursive: 1"),
                 "success line");
    chmod((work / "kept" / "locked").c_str(), 0700);

    // A file in a read-only folder, deleted on its own.
    writeFile(work / "ro" / "f", "x");
    // Only the folder is read-only, the file keeps its normal mode. The delete has to change the
    // rights of the parent to succeed.
    chmod((work / "ro").c_str(), 0500);
    check.expect(!DeleteFilePath(u16(work / "ro" / "f"), false), "file without option");
    check.expect(DeleteFilePath(u16(work / "ro" / "f"), true), "file with option");
    check.expect(logged(kLogTrace, u"File '" + u16(work / "ro" / "f") + u"' is with read-only."),
                 "read-only file line");
  });
  EXPECT_EQ(failures, "");
}

TEST_F(FileUtilsTest, DeleteDirectoryRemovesLinksWithoutFollowingThem) {
  const fs::path tree = home_.path() / "tree";
  writeFile(home_.path() / "outside" / "precious", "keep");
  fs::create_directories(tree / "sub");
  fs::create_directory_symlink(home_.path() / "outside", tree / "to-outside");
  fs::create_directory_symlink("..", tree / "sub" / "loop");
  // 255 bytes is the longest single name that common Linux file systems accept.
  writeFile(tree / std::string(255, 'n'), "long name");
  writeFile(tree / "--help\n\"", "hostile");

  // A link to a folder given as the folder is not a folder to empty.
  EXPECT_FALSE(DeleteDirectory(u16(tree / "to-outside"), true, true));
  EXPECT_TRUE(host_.hasLogContaining(u"Directory to delete not present at location '"));
  EXPECT_TRUE(DeleteDirectory(u16(tree), true, false));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(readFile(home_.path() / "outside" / "precious"), "keep");

  // Without recursion only an empty folder goes.
  writeFile(home_.path() / "full" / "f", "x");
  EXPECT_FALSE(DeleteDirectory(home_.u16(u"full"), false, false));
  EXPECT_TRUE(fs::exists(home_.path() / "full" / "f"));
}

TEST_F(FileUtilsTest, VeryLongNamesFailCleanly) {
  // 300 characters exceed the usual limit of 255 for one name, so the system calls fail with an
  // error that the functions must turn into false.
  const std::u16string tooLong = home_.u16() + u"/" + std::u16string(300, u'x');
  EXPECT_FALSE(CreateDirectoryPath(tooLong));
  EXPECT_TRUE(DeleteFilePath(tooLong, true) == false || !PathExists(tooLong));
  EXPECT_FALSE(RenamePath(tooLong, home_.u16(u"y")));
  // The length of 8 is given because the constructor would otherwise stop at the NUL. A system
  // call taking a C string would see just "/tmp/a", a different path, so such input must be
  // refused and not cut short.
  const std::u16string withNul(u"/tmp/a\0b", 8);
  EXPECT_FALSE(PathExists(withNul));
  EXPECT_FALSE(CreateDirectoryPath(withNul));
}

TEST_F(FileUtilsTest, HidingListsTheNameInTheParentsHiddenFile) {
  const fs::path parent = home_.path() / "parent";
  fs::create_directories(parent / "sync folder");
  fs::create_directories(parent / "-other 'x'");
  // The byte 0xFF is not valid UTF-8. The list must be kept as raw bytes, because converting it to
  // UTF-16 and back could alter a line that belongs to someone else.
  writeFile(parent / ".hidden", "existing\n\xFFnot-utf8\n");
  const fs::path list = parent / ".hidden";

  EXPECT_TRUE(HideDirectory(u16(parent / "sync folder")));
  EXPECT_TRUE(HideDirectory(u16(parent / "sync folder") + u"/"));  // once only
  EXPECT_TRUE(HideDirectory(u16(parent / "-other 'x'")));
  // New names go to the end in the order of the calls, and the second call with a trailing
  // separator adds no duplicate.
  EXPECT_EQ(readFile(list), "existing\n\xFFnot-utf8\nsync folder\n-other 'x'\n");
  EXPECT_TRUE(UnhideDirectory(u16(parent / "sync folder")));
  EXPECT_TRUE(UnhideDirectory(u16(parent / "sync folder")));  // not listed: nothing to do
  EXPECT_EQ(readFile(list), "existing\n\xFFnot-utf8\n-other 'x'\n");

  // A name with a line break would list other names: refused, the list stays.
  fs::create_directories(parent / "a\nexisting");
  EXPECT_FALSE(HideDirectory(u16(parent / "a\nexisting")));
  EXPECT_EQ(readFile(list), "existing\n\xFFnot-utf8\n-other 'x'\n");

  // The last name removed removes the list.
  fs::create_directories(home_.path() / "alone" / "only");
  // No list exists in this parent yet, so hiding the first name has to create it.
  EXPECT_TRUE(HideDirectory(home_.u16(u"alone/only")));
  EXPECT_EQ(readFile(home_.path() / "alone" / ".hidden"), "only\n");
  EXPECT_TRUE(UnhideDirectory(home_.u16(u"alone/only")));
  EXPECT_FALSE(fs::exists(home_.path() / "alone" / ".hidden"));

  EXPECT_FALSE(HideDirectory(home_.u16(u"missing")));
  EXPECT_FALSE(UnhideDirectory(home_.u16(u"missing")));
  EXPECT_TRUE(logged(
      kLogWarning, u"Directory to hide not present at location '" + home_.u16(u"missing") + u"'"));
  EXPECT_TRUE(logged(kLogWarning, u"Directory to un-hide not present at location '"));
}

TEST_F(FileUtilsTest, HiddenListThatIsNotAFileIsRefusedWithoutBlocking) {
  fs::create_directories(home_.path() / "p" / "f");
  // The list is now a FIFO without a writer; a plain open for reading would wait forever, whereas
  // the call must return false and log it.
  ASSERT_EQ(mkfifo((home_.path() / "p" / ".hidden").c_str(), 0600), 0);
  EXPECT_FALSE(HideDirectory(home_.u16(u"p/f")));
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to read the hidden list '"));
}

TEST_F(FileUtilsTest, NetworkPathsAreThoseOnNetworkFileSystems) {
  EXPECT_FALSE(IsNetworkPath(u""));
  EXPECT_FALSE(IsNetworkPath(home_.u16()));
  // The path does not exist yet, and the question still has to be answered without treating that
  // as a network location.
  EXPECT_FALSE(IsNetworkPath(home_.u16(u"not/created/yet")));
  EXPECT_FALSE(IsNetworkPath(u"/proc"));
}

}  // namespace
}  // namespace filespanel
