// The Windows platform layer on real folders of the machine's temporary folder: wide paths with
// names the ANSI code page cannot hold, read-only files, the hidden attribute, moves that never
// replace, links never followed, a file held open by another process, and a mapped network drive
// where the test runner provides one (FILESPANEL_TEST_NETWORK_DRIVE, such as "N:").
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/locking_processes.h"
#include "foundation/log_sink.h"
#include "foundation/native_library.h"
#include "foundation/read_utf8_text_file.h"
#include "foundation/text_utils.h"
#include "foundation/url_opener.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

// Copies unit by unit. wchar_t is 16 bits on Windows, so surrogate pairs come through intact;
// narrowToU16 is the same copy the other way.
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string narrowToU16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

// Names no ANSI code page holds all of: a snowman, CJK, accented letters.
const std::u16string kWideName = u"S\u00fcnc \u2603 \u65e5\u672c";

// Replaces a file that is already there. A failed ASSERT leaves this function but not the test
// that called it, so the test goes on with the failure recorded.
void writeFile(const std::u16string& path, const std::string& content) {
  // The test writes past the old 260-character limit too, which needs the long-path prefix.
  const std::wstring name = path.size() < 248 ? wide(path) : L"\\\\?\\" + wide(path);
  HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  ::CloseHandle(file);
}

// A failed read is recorded as a test failure, and the test goes on with whatever bytes there are.
std::string readFile(const std::u16string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << "cannot read";
  return bytes;
}

// A missing path gives INVALID_FILE_ATTRIBUTES, which has all bits set, so a test for a set
// attribute would pass on it. The tests therefore first assert that the call which made or changed
// the path succeeded.
DWORD attributesOf(const std::u16string& path) { return ::GetFileAttributesW(wide(path).c_str()); }

// A fresh folder under the temporary folder, removed (read-only bits and all) at the end.
class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set first, so that messages from creating the folder below reach the recording host as well.
    setUtilityLogSink(RecordingHost::logCallback());
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    std::u16string guid;
    ASSERT_TRUE(CreateGUIDString(guid));
    // GetTempPathW ends its result with a backslash, so the name is simply appended. substr(1, 8)
    // skips the opening brace of the GUID: "{1A2B3C4D-..." gives "1A2B3C4D".
    root_ = narrowToU16(temp) + u"filespanel-" + guid.substr(1, 8);
    ASSERT_TRUE(CreateDirectoryPath(root_));
  }
  void TearDown() override {
    // The folder is deleted while the sink is still set, and the sink is cleared before host_ is
    // destroyed along with the fixture.
    DeleteDirectory(root_, true, true);
    setUtilityLogSink(nullptr);
  }
  std::u16string at(const std::u16string& relative) const { return root_ + u"\\" + relative; }
  // Looks through all the lines recorded so far, so a match left by an earlier step of the same
  // test counts too. Each text searched for should belong to one step.
  bool logged(const std::u16string& text) const {
    for (const auto& line : host_.logs()) {
      if (line.line.find(text) != std::u16string::npos) return true;
    }
    return false;
  }

  RecordingHost host_;
  std::u16string root_;
};

TEST(WindowsPathsTest, SeparatorsRootsAndComponents) {
  std::u16string path = u"C:/a/b//";
  ASSERT_TRUE(NormalizePathSeparators(path));
  EXPECT_EQ(path, u"C:\\a\\b");
  std::u16string empty;
  EXPECT_FALSE(NormalizePathSeparators(empty));

  struct Case {
    const char* name;
    std::u16string path, parent;  // an empty parent: RemoveFileSpec refuses
  };
  const std::vector<Case> parents = {
      {"folder", u"C:\\a\\b\\", u"C:\\a"},
      {"top level keeps the root", u"C:\\a", u"C:\\"},
      {"drive root", u"C:\\", u""},
      {"forward slashes", u"C:/a/b", u"C:/a"},
      {"share root", u"\\\\server\\share\\x", u"\\\\server\\share\\"},
      {"share itself", u"\\\\server\\share", u""},
  };
  for (const Case& c : parents) {
    SCOPED_TRACE(c.name);
    // RemoveFileSpec changes its argument in place, so it works on a copy. When it refuses, what
    // is left in the copy is not checked.
    std::u16string parent = c.path;
    EXPECT_EQ(RemoveFileSpec(parent), !c.parent.empty());
    if (!c.parent.empty()) {
      EXPECT_EQ(parent, c.parent);
    }
  }
  EXPECT_EQ(GetFileNameFromPath(u"C:\\a\\name.txt"), u"name.txt");
  EXPECT_EQ(GetFileNameFromPath(u"C:/a/folder/"), u"folder");

  std::u16string joined;
  // One separator joins the parts whether it comes with the folder, as here, or with the relative
  // part, as in the next call.
  ASSERT_TRUE(AppendPath(u"C:\\a\\", u"b\\c", joined));
  EXPECT_EQ(joined, u"C:\\a\\b\\c");
  ASSERT_TRUE(AppendPath(u"C:\\a", u"\\b", joined));
  EXPECT_EQ(joined, u"C:\\a\\b");
  // An appended part may not climb with "..", with either kind of slash, nor name a drive of its
  // own. Otherwise the joined path could lie outside the folder it was built from.
  EXPECT_FALSE(AppendPath(u"C:\\a", u"..\\b", joined));
  EXPECT_FALSE(AppendPath(u"C:\\a", u"b/../../c", joined));
  EXPECT_FALSE(AppendPath(u"C:\\a", u"D:b", joined));

  // The file system ignores case, and "/" is a separator too.
  EXPECT_TRUE(IsSameOrInsidePath(u"c:\\USERS\\ada\\Files", u"C:\\Users\\Ada"));
  EXPECT_TRUE(IsSameOrInsidePath(u"C:/Users/Ada/", u"C:\\users\\ada"));
  // The root already ends with its separator, so a comparison that expects one more after the
  // folder would miss this case.
  EXPECT_TRUE(IsSameOrInsidePath(u"C:\\x", u"C:\\"));
  // "Adam" begins with the letters of "Ada", so comparing leading characters is not enough: the
  // match has to end where a path component ends.
  EXPECT_FALSE(IsSameOrInsidePath(u"C:\\Users\\Adam", u"C:\\Users\\Ada"));
  EXPECT_FALSE(IsSameOrInsidePath(u"D:\\Users\\Ada", u"C:\\Users\\Ada"));
}

TEST(WindowsPathsTest, KnownFoldersAreAbsoluteWithoutTrailingBackslash) {
  for (KnownFolder folder : {KnownFolder::kUserProfile, KnownFolder::kRoamingAppData,
                             KnownFolder::kLocalAppData, KnownFolder::kProgramFilesCommon}) {
    SCOPED_TRACE(static_cast<int>(folder));
    std::u16string path;
    ASSERT_TRUE(GetKnownFolderPath(folder, path));
    // Asserted before the path is indexed: path[1] and back() below need a text that is long
    // enough.
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path[1], u':');
    EXPECT_NE(path.back(), u'\\');
  }
  std::u16string profile, local;
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kUserProfile, profile));
  ASSERT_TRUE(GetKnownFolderPath(KnownFolder::kLocalAppData, local));
  EXPECT_TRUE(IsSameOrInsidePath(local, profile)) << "local application data lies in the profile";
  EXPECT_TRUE(IsDirectoryPath(profile));
}

TEST(WindowsPathsTest, NetworkPathsFromSharesAndDriveTypes) {
  EXPECT_FALSE(IsNetworkPath(u""));
  EXPECT_TRUE(IsNetworkPath(u"\\\\server\\share\\Files"));
  EXPECT_TRUE(IsNetworkPath(u"//server/share"));
  // This is the long-path spelling of a share, while the next path also starts with two
  // backslashes but names a local device. The leading backslashes alone do not decide the answer.
  EXPECT_TRUE(IsNetworkPath(u"\\\\?\\UNC\\server\\share\\Files"));
  EXPECT_FALSE(IsNetworkPath(u"\\\\.\\PhysicalDrive0"));
  EXPECT_FALSE(IsNetworkPath(u"C:\\Users"));
  const char* drive = std::getenv("FILESPANEL_TEST_NETWORK_DRIVE");
  // The skip comes after the checks that need no drive, so those run on every machine.
  if (drive == nullptr || *drive == '\0') GTEST_SKIP() << "no mapped network drive here";
  // Widens the variable byte by byte, which is right for a plain drive name such as "N:".
  const std::u16string folder(drive, drive + std::strlen(drive));
  EXPECT_TRUE(IsNetworkPath(folder + u"\\Files"));
  // Nothing exists at this path, so the answer has to come from the drive and not from opening the
  // folder.
  EXPECT_TRUE(IsNetworkPath(folder + u"\\not\\made\\yet"));
  // A real folder on it: made, seen, and still a network path once it exists.
  ASSERT_TRUE(CreateDirectoryPath(folder + u"\\Files"));
  EXPECT_TRUE(IsDirectoryPath(folder + u"\\Files"));
  EXPECT_TRUE(IsNetworkPath(folder + u"\\Files"));
  // This folder lies on the mapped drive, outside any fixture's temporary folder, so the test has
  // to remove it itself.
  EXPECT_TRUE(DeleteDirectory(folder + u"\\Files", true, true));
}

TEST_F(WindowsPlatformTest, WideNamesTravelEndToEnd) {
  const std::u16string folder = at(kWideName + u"\\" + kWideName);
  ASSERT_TRUE(CreateDirectoryPath(folder));
  EXPECT_TRUE(IsDirectoryPath(folder));
  EXPECT_TRUE(IsEmptyDirectory(folder));
  const std::u16string file = folder + u"\\" + kWideName + u".xml";
  // The 15 bytes expected below are 3 for the byte order mark, 3 for "<a>", 3 for the snowman, 4
  // for "</a>" and 2 for the line end. Read as text, the mark is gone and CR LF has become a
  // single LF.
  writeFile(file, "\xEF\xBB\xBF<a>\xE2\x98\x83</a>\r\n");
  EXPECT_FALSE(IsEmptyDirectory(folder));
  EXPECT_TRUE(PathExists(file));
  uint64_t size = 0;
  ASSERT_TRUE(GetRegularFileSize(file, size));
  EXPECT_EQ(size, 15u);
  EXPECT_FALSE(GetRegularFileSize(folder, size)) << "a folder is no regular file";
  std::u16string text;
  ASSERT_TRUE(ReadUTF8TextFile(file, text));
  EXPECT_EQ(text, u"<a>\u2603</a>\n");

  std::u16string resolved;
  // The folder "x" is never made, so ".." has to cancel it without its being there. The result is
  // compared by asking whether each path is the same as or inside the other; both hold just when
  // they name the same path, whatever the case.
  ASSERT_TRUE(ResolvePath(at(kWideName + u"\\.\\x\\..\\" + kWideName + u"\\\\"), resolved));
  EXPECT_TRUE(IsSameOrInsidePath(resolved, folder) && IsSameOrInsidePath(folder, resolved))
      << std::string(resolved.begin(), resolved.end());
  EXPECT_FALSE(ResolvePath(u"relative\\path", resolved));

  const std::u16string copy = at(u"copy \u2603");
  ASSERT_TRUE(CopyDirectory(at(kWideName), copy));
  EXPECT_EQ(readFile(copy + u"\\" + kWideName + u"\\" + kWideName + u".xml"), readFile(file));
  // The target lies inside the source here. A copy that went ahead would meet its own output while
  // walking the tree.
  EXPECT_FALSE(CopyDirectory(at(kWideName), folder)) << "a copy into itself is refused";

  const std::u16string moved = at(u"moved \u65e5");
  ASSERT_TRUE(RenamePath(copy, moved));
  EXPECT_FALSE(PathExists(copy));
  EXPECT_TRUE(DeleteDirectory(moved, true, false));
  EXPECT_FALSE(PathExists(moved));
}

TEST_F(WindowsPlatformTest, LongPathsBeyondTheOldLimit) {
  // Each step adds a backslash and 40 letters, 41 characters in all, until the folder's path has
  // at least 400. Each single name stays short, so it is the length of the whole path that is
  // tested.
  std::u16string folder = root_;
  while (folder.size() < 400) folder += u"\\" + std::u16string(40, u'd');
  ASSERT_TRUE(CreateDirectoryPath(folder));
  writeFile(folder + u"\\f.txt", "deep");
  EXPECT_EQ(readFile(folder + u"\\f.txt"), "deep");
  // Deleting the topmost of the long names takes the whole chain with it and leaves root_ for
  // TearDown.
  EXPECT_TRUE(DeleteDirectory(root_ + u"\\" + std::u16string(40, u'd'), true, false));
}

TEST_F(WindowsPlatformTest, ReadOnlyFilesAreClearedOnlyWhenAsked) {
  // The same tree is deleted twice under different names, first keeping read-only files and then
  // clearing them, so the expected results can be written in terms of clear.
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clear read-only" : "keep read-only");
    const std::u16string tree = at(clear ? u"cleared" : u"kept");
    ASSERT_TRUE(CreateDirectoryPath(tree + u"\\inner"));
    writeFile(tree + u"\\inner\\locked.txt", "x");
    writeFile(tree + u"\\plain.txt", "y");
    ASSERT_TRUE(
        ::SetFileAttributesW(wide(tree + u"\\inner\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    std::vector<std::u16string> failures;
    EXPECT_EQ(DeleteDirectory(tree, true, clear, failures), clear);
    EXPECT_EQ(PathExists(tree), !clear);
    // Gone in both runs: a file that cannot be deleted does not stop the deletion of the others.
    EXPECT_FALSE(PathExists(tree + u"\\plain.txt"));
    if (!clear) {
      EXPECT_TRUE(PathExists(tree + u"\\inner\\locked.txt"));
      // One locked file gives three entries, from the inside out: the file, then "inner", which is
      // not empty because of it, then the tree, which still holds "inner". The file is listed by
      // its bare path, the folders with a prefix.
      ASSERT_EQ(failures.size(), 3u);
      EXPECT_EQ(failures[0], tree + u"\\inner\\locked.txt");
      EXPECT_EQ(failures[1], u"RemoveDirectoryFailed:" + tree + u"\\inner");
      EXPECT_EQ(failures[2], u"RemoveDirectoryFailed:" + tree);
      ::SetFileAttributesW(wide(tree + u"\\inner\\locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    } else {
      EXPECT_TRUE(failures.empty());
      EXPECT_TRUE(logged(u"is with read-only"));
    }
  }
  // Deleting a file that does not exist counts as success, since afterwards it is absent either
  // way.
  EXPECT_TRUE(DeleteFilePath(at(u"never there.txt"), false));
}

TEST_F(WindowsPlatformTest, CopiesReplaceReadOnlyTargetsAndMergeTrees) {
  writeFile(at(u"source.txt"), "new");
  writeFile(at(u"target.txt"), "old");
  // Windows does not overwrite a read-only file in a plain copy, so the copy below succeeds only
  // if the attribute is dealt with first.
  ASSERT_TRUE(::SetFileAttributesW(wide(at(u"target.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CopyFileFromSourceToDestination(at(u"source.txt"), at(u"target.txt")));
  EXPECT_EQ(readFile(at(u"target.txt")), "new");
  EXPECT_FALSE(attributesOf(at(u"target.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CopyFileFromSourceToDestination(at(u"missing.txt"), at(u"target.txt")));

  // The two trees cover the three cases of a merge: same.txt is in both and takes the source's
  // content, only.txt is added, and kept.txt exists just in the target and must survive.
  ASSERT_TRUE(CreateDirectoryPath(at(u"from\\sub")));
  writeFile(at(u"from\\sub\\same.txt"), "from");
  writeFile(at(u"from\\only.txt"), "only");
  ASSERT_TRUE(CreateDirectoryPath(at(u"to\\sub")));
  writeFile(at(u"to\\sub\\same.txt"), "to");
  writeFile(at(u"to\\kept.txt"), "kept");
  ASSERT_TRUE(CopyDirectory(at(u"from"), at(u"to")));
  EXPECT_EQ(readFile(at(u"to\\sub\\same.txt")), "from");
  EXPECT_EQ(readFile(at(u"to\\only.txt")), "only");
  EXPECT_EQ(readFile(at(u"to\\kept.txt")), "kept");
}

TEST_F(WindowsPlatformTest, MovesReplaceOnlyWhenAsked) {
  writeFile(at(u"a.txt"), "a");
  writeFile(at(u"b.txt"), "b");
  EXPECT_FALSE(RenamePathWithoutReplace(at(u"a.txt"), at(u"b.txt")));
  // Both files are read again, because a refused move must leave the source in place as well as
  // the target unchanged.
  EXPECT_EQ(readFile(at(u"a.txt")), "a");
  EXPECT_EQ(readFile(at(u"b.txt")), "b");
  EXPECT_TRUE(logged(u"Failed to rename path"));
  ASSERT_TRUE(RenamePath(at(u"a.txt"), at(u"b.txt")));
  EXPECT_FALSE(PathExists(at(u"a.txt")));
  EXPECT_EQ(readFile(at(u"b.txt")), "a");
  ASSERT_TRUE(CreateDirectoryPath(at(u"folder")));
  EXPECT_TRUE(RenamePathWithoutReplace(at(u"folder"), at(u"renamed")));
  EXPECT_TRUE(IsDirectoryPath(at(u"renamed")));
}

TEST_F(WindowsPlatformTest, HiddenAttributeComesAndGoes) {
  ASSERT_TRUE(CreateDirectoryPath(at(u"Files")));
  ASSERT_TRUE(HideDirectory(at(u"Files")));
  EXPECT_TRUE(attributesOf(at(u"Files")) & FILE_ATTRIBUTE_HIDDEN);
  // Setting attributes on Windows replaces the whole set, so this checks that hiding left the
  // folder a folder.
  EXPECT_TRUE(attributesOf(at(u"Files")) & FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(UnhideDirectory(at(u"Files")));
  EXPECT_FALSE(attributesOf(at(u"Files")) & FILE_ATTRIBUTE_HIDDEN);
  writeFile(at(u"file.txt"), "x");
  // The path exists but is a file, and it is refused with the same message as a folder that is
  // absent.
  EXPECT_FALSE(HideDirectory(at(u"file.txt")));
  EXPECT_TRUE(logged(u"Directory to hide not present at location"));
  EXPECT_FALSE(OpenDirectory(at(u"missing")));
  EXPECT_TRUE(logged(u"Directory to open not present at location"));
}

// True when the folder's access list has an allowed entry for the Administrators group with full
// control, inherited by files and folders below.
bool hasAdministratorsEntry(const std::u16string& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The list returned in acl points into descriptor, so only descriptor is freed, and not until
  // the loop has finished with the entries.
  if (::GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  bool found = false;
  if (::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize)) {
    // A null list means that the folder has no access list. That gives everyone access but holds
    // no entry for the group, so the answer is false.
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
      void* ace = nullptr;
      if (!::GetAce(acl, i, &ace)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      // Stored as asked, or mapped to the file rights it stands for.
      const bool full =
          (allowed->Mask & GENERIC_ALL) || (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
      // The type is tested before the SID is compared, because entries of other types can have a
      // different layout after the mask. Both inherit flags are required: one passes the entry on
      // to files, the other to folders.
      found = found || (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                        ::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), sid) && full &&
                        (allowed->Header.AceFlags & OBJECT_INHERIT_ACE) &&
                        (allowed->Header.AceFlags & CONTAINER_INHERIT_ACE));
    }
  }
  ::LocalFree(descriptor);
  return found;
}

// Whether this system keeps an access list written to a folder at all: one with a single entry
// for the Administrators group, written with the plain system calls and read back.
bool keepsAccessLists(const std::u16string& probe) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof sid;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize)) return false;
  EXPLICIT_ACCESS_W access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  // With TRUSTEE_IS_SID the name field carries a pointer to the SID instead of a text, hence the
  // cast. The sid buffer must stay alive until SetEntriesInAclW has built the list.
  access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
  PACL acl = nullptr;
  if (::SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) return false;
  std::wstring name = wide(probe);
  const DWORD written = ::SetNamedSecurityInfoW(
      name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
  ::LocalFree(acl);
  // A successful write is not taken as proof: the entry has to be found again when the list is
  // read back.
  return written == ERROR_SUCCESS && hasAdministratorsEntry(probe);
}

TEST_F(WindowsPlatformTest, AdministratorsGetAFullControlEntry) {
  ASSERT_TRUE(CreateDirectoryPath(at(u"guarded")));
  ASSERT_TRUE(GrantAdministratorsAccess(at(u"guarded")));
  EXPECT_FALSE(GrantAdministratorsAccess(at(u"missing")));
  // The probe is a separate folder, so the entry written directly there cannot be mistaken for the
  // one GrantAdministratorsAccess made. The results of the two calls above are checked even where
  // the rest is skipped.
  ASSERT_TRUE(CreateDirectoryPath(at(u"probe")));
  if (!keepsAccessLists(at(u"probe"))) GTEST_SKIP() << "this system keeps no access lists";
  EXPECT_TRUE(hasAdministratorsEntry(at(u"guarded")));
}

TEST_F(WindowsPlatformTest, LinksAreNeverFollowed) {
  ASSERT_TRUE(CreateDirectoryPath(at(u"outside")));
  writeFile(at(u"outside\\precious.txt"), "keep");
  ASSERT_TRUE(CreateDirectoryPath(at(u"tree")));
  // Creating a link can need a privilege or a setting that the account lacks, so a refusal skips
  // the test instead of failing it.
  if (!::CreateSymbolicLinkW(wide(at(u"tree\\link")).c_str(), wide(at(u"outside")).c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no folder links here: " << ::GetLastError();
  }
  EXPECT_FALSE(GrantAdministratorsAccess(at(u"tree\\link")));
  EXPECT_FALSE(DeleteDirectory(at(u"tree\\link"), true, true)) << "a link is no folder to empty";
  // The link inside the tree has to go for the tree to be removed, but as a link: the file it
  // leads to is read again below.
  ASSERT_TRUE(DeleteDirectory(at(u"tree"), true, true));
  EXPECT_FALSE(PathExists(at(u"tree")));
  EXPECT_EQ(readFile(at(u"outside\\precious.txt")), "keep");
}

// The opener gets the folder or address as one argument, whatever quotes and backslashes it
// holds: this test program is the opener, recording the arguments it was started with.
TEST_F(WindowsPlatformTest, TheOpenerGetsTheTextAsOneArgument) {
  wchar_t self[MAX_PATH * 4];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH * 4), 0u);
  const std::u16string record = at(u"arguments.record");
  // The opener runs as a child process and inherits both variables. FILESPANEL_TEST_RECORD makes
  // main write its arguments and exit, so the child does not run the tests again.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"FILESPANEL_OPENER", self));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"FILESPANEL_TEST_RECORD", wide(record).c_str()));
  const std::u16string folder = at(u"with spaces \u2603\\trailing\\");
  ASSERT_TRUE(CreateDirectoryPath(folder));
  const std::vector<std::u16string> addresses = {u"https://example.com/a?q=\"x\"&p=\\\"y\\",
                                                 u"https://example.com/\\\\\"\\", u"mailto:a@b"};
  std::vector<std::u16string> expected;
  std::vector<std::u16string> seen;
  // Reads the record as UTF-16 and then deletes it, so each launch has to write its own. A record
  // that is missing or has an odd number of bytes gives an empty text, which matches none of the
  // expected ones.
  const auto recorded = [&] {
    std::string bytes;
    std::u16string argument;
    if (ReadFileBytes(record, bytes) && bytes.size() % 2 == 0) {
      argument.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    }
    DeleteFilePath(record, false);
    return argument;
  };
  EXPECT_TRUE(OpenDirectory(folder));
  seen.push_back(recorded());
  std::u16string resolved;
  // The opener is expected to get the resolved form of the folder and not the text passed in,
  // which ends with a backslash.
  ASSERT_TRUE(ResolvePath(folder, resolved));
  expected.push_back(resolved);
  for (const std::u16string& address : addresses) {
    EXPECT_TRUE(openUrlInBrowser(address));
    seen.push_back(recorded());
    // The parameters follow "?" when the address has none yet and "&" when it has: "mailto:a@b"
    // becomes "mailto:a@b?mv=product&mv2=hubc", while the first address, which already holds
    // "?q=", is continued with "&".
    expected.push_back(address + (address.find(u'?') == std::u16string::npos ? u"?" : u"&") +
                       u"mv=product&mv2=hubc");
  }
  ::SetEnvironmentVariableW(L"FILESPANEL_OPENER", nullptr);
  ::SetEnvironmentVariableW(L"FILESPANEL_TEST_RECORD", nullptr);
  EXPECT_EQ(seen, expected);
}

TEST(WindowsLibraryTest, LoadsBySystemNameAndReportsFailures) {
  RecordingHost host;
  // This test does not use the fixture, so it sets the sink itself and clears it below, while host
  // still exists.
  setUtilityLogSink(RecordingHost::logCallback());
  NativeLibrary kernel;
  ASSERT_TRUE(kernel.load(u"kernel32.dll"));
  EXPECT_TRUE(kernel.load(u"kernel32.dll")) << "loading again keeps the library";
  EXPECT_NE(kernel.symbol("GetFinalPathNameByHandleW"), nullptr);
  EXPECT_EQ(kernel.symbol("NoSuchFunction"), nullptr);
  kernel.free();
  EXPECT_FALSE(kernel.isLoaded());
  NativeLibrary missing;
  EXPECT_FALSE(missing.load(u"no-such-library-\u2603.dll"));
  bool logged = false;
  for (const auto& line : host.logs()) {
    logged = logged || line.line.find(u"Unable to load library at path") != std::u16string::npos;
  }
  EXPECT_TRUE(logged);
  setUtilityLogSink(nullptr);

  std::u16string first, second;
  ASSERT_TRUE(CreateGUIDString(first));
  ASSERT_TRUE(CreateGUIDString(second));
  const std::string text(first.begin(), first.end());
  // Braces and upper-case digits are part of the expected form. SetUp relies on the brace when it
  // cuts eight digits out of a GUID.
  EXPECT_TRUE(std::regex_match(
      text, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
      << text;
  EXPECT_NE(first, second);
}

// Another process holds a file open inside a folder: this test program started again with
// "--hold <file> <event>", which opens the file, signals the event and waits to be ended.
TEST_F(WindowsPlatformTest, FindsTheProcessHoldingAFile) {
  ASSERT_TRUE(CreateDirectoryPath(at(u"Sync\\inner")));
  const std::u16string held = at(u"Sync\\inner\\held \u2603.txt");
  writeFile(held, "held");
  writeFile(at(u"Sync\\free.txt"), "free");
  // The folder's name contains part of a fresh GUID, which keeps event names of different runs
  // apart.
  const std::wstring eventName = L"filespanel-hold-" + wide(GetFileNameFromPath(root_));
  // Made before the child starts, because the child opens the event by name and does not create
  // it.
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(ready, nullptr);
  wchar_t self[MAX_PATH * 4];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH * 4), 0u);
  // The program and the file are quoted because their paths may hold spaces. CreateProcessW may
  // write into the command line, so it gets this string's own buffer.
  std::wstring commandLine =
      L"\"" + std::wstring(self) + L"\" --hold \"" + wide(held) + L"\" " + eventName;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child));
  const DWORD waited = ::WaitForSingleObject(ready, 30000);
  LockReport report;
  // The search runs only once the holder has signalled that the file is open. The results are
  // asserted after the child has been ended and the handles closed, so a failure leaves no process
  // holding the file when TearDown deletes the folder.
  const bool searched = waited == WAIT_OBJECT_0 && findLockingProcesses(at(u"Sync"), report);
  ::TerminateProcess(child.hProcess, 0);
  ::WaitForSingleObject(child.hProcess, 10000);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(ready);
  ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the holder never opened the file";
  ASSERT_TRUE(searched);
  bool listed = false;
  for (const auto& [path, image] : report) {
    EXPECT_TRUE(IsSameOrInsidePath(path, at(u"Sync")) || IsSameOrInsidePath(path, root_));
    EXPECT_EQ(path.find(u"free.txt"), std::u16string::npos);
    if (IsSameOrInsidePath(path, held) && IsSameOrInsidePath(held, path)) {
      listed = true;
      // Only the file names are compared, since the folder part of the same program's path may be
      // spelled in more than one way.
      EXPECT_EQ(GetFileNameFromPath(image), GetFileNameFromPath(narrowToU16(self)));
    }
  }
  EXPECT_TRUE(listed) << report.size() << " entries";
  EXPECT_FALSE(findLockingProcesses(at(u"missing"), report));
}

}  // namespace
}  // namespace filespanel

// The holder's side of FindsTheProcessHoldingAFile, before the tests start.
int main(int argc, char** argv) {
  int count = 0;
  // The arguments are taken from the wide command line, because the narrow argv cannot hold names
  // such as the snowman.
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // The opener's side of TheOpenerGetsTheTextAsOneArgument: every argument after the program,
  // each ended by a NUL, then the record is complete.
  if (const wchar_t* record = ::_wgetenv(L"FILESPANEL_TEST_RECORD"); record && arguments) {
    // Arguments are joined with "|" and none follows the last one. A single argument is recorded
    // exactly as it arrived, while a text split in two would show up as "a|b" and fail the
    // comparison.
    std::wstring content;
    for (int i = 1; i < count; ++i)
      content += std::wstring(arguments[i]) + (i + 1 < count ? L"|" : L"");
    HANDLE file = ::CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size() * 2),
                                &written, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    // Returns before the tests are started, as this process is just the opener. The file is closed
    // by then, so the record is complete when the process ends.
    return ok ? 0 : 4;
  }
  if (arguments != nullptr && count == 4 && std::wstring(arguments[1]) == L"--hold") {
    // Other processes may read the file meanwhile but not write or delete it. The handle stays
    // open until this process ends.
    HANDLE file = ::CreateFileW(arguments[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[3]);
    // The event is signalled only if the file is open; otherwise the test's wait runs out and
    // reports it. The sleep of 120 seconds outlasts that 30-second wait, yet lets the holder end
    // by itself if nobody stops it.
    if (file == INVALID_HANDLE_VALUE || ready == nullptr) return 3;
    ::SetEvent(ready);
    ::Sleep(120000);
    return 0;
  }
  ::LocalFree(arguments);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
