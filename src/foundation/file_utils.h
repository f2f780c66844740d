// File-system helpers over the platform's folders and files: known folders, path helpers, moves
// with a repair of permissions, copies of files and folder trees, deletion with read-only
// handling, hiding and opening folders. Paths are UTF-16 and use the platform's separator. No
// function keeps state or throws; each reports through its result and logs with tag "FileUtils".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filespanel/plugin.h"

namespace filespanel {

// Linux: $HOME, $XDG_CONFIG_HOME (else ~/.config), $XDG_DATA_HOME (else ~/.local/share),
// FILESPANEL_PROGRAM_FILES (else /opt). Windows: the shell's known folders of the same names, the
// common program files of 32-bit programs for the last.
enum class KnownFolder { kUserProfile, kRoamingAppData, kLocalAppData, kProgramFilesCommon };

// The one platform difference callers see: the separator paths are built with.
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

bool GetKnownFolderPath(KnownFolder folder, std::u16string& path);
bool NormalizePathSeparators(std::u16string& path);
bool RemoveFileSpec(std::u16string& path);
bool AppendPath(const std::u16string& folder, const std::u16string& name, std::u16string& joined);
bool PathExists(const std::u16string& path);
// True when the path is a folder, or a link to one.
bool IsDirectoryPath(const std::u16string& path);
// True when the path is a folder (or a link to one) with no entries.
bool IsEmptyDirectory(const std::u16string& path);
// The names of the entries of `folder` (never "." or ".."), in no order; false when it cannot be
// listed. A name that is no valid text on this platform is left out.
bool ListDirectoryNames(const std::u16string& folder, std::vector<std::u16string>& names);
// The size of the regular file at `path` (links followed). False, with errno ENOENT or EINVAL,
// when the path names no regular file: a device or FIFO is never opened.
bool GetRegularFileSize(const std::u16string& path, uint64_t& size);
// Reads the whole file into `bytes`; false when it cannot be opened or read.
bool ReadFileBytes(const std::u16string& path, std::string& bytes);
std::u16string GetFileNameFromPath(const std::u16string& path);
bool RenamePath(const std::u16string& source, const std::u16string& destination);
// The same move, but an existing destination is never replaced: the move then fails (EEXIST).
bool RenamePathWithoutReplace(const std::u16string& source, const std::u16string& destination);
// The absolute path with every link of its existing part resolved and ".", ".." and repeated or
// trailing separators taken out of the rest; false for a relative path or one without a byte form.
bool ResolvePath(const std::u16string& path, std::u16string& resolved);
// True when `path` is `folder` or lies below it, compared component by component as texts (resolve
// both first when links or dot components matter).
bool IsSameOrInsidePath(const std::u16string& path, const std::u16string& folder);
bool CopyFileFromSourceToDestination(const std::u16string& source,
                                     const std::u16string& destination);
// Merges the source tree into the destination (which must exist), overwriting files of the same
// name; refuses a destination inside the source. Links are copied as links, never followed.
bool CopyDirectory(const std::u16string& source, const std::u16string& destination);
// The walk behind CopyDirectory. Stops at the first entry that cannot be copied, leaving what was
// copied; `repairPermissions` gives the owner write rights where they block a copy, once.
bool CopyDirectoryTree(const std::u16string& source, const std::u16string& destination,
                       bool repairPermissions);
// Opens (creating when missing) and flushes a file to disk.
void FlushFileToDisk(const std::u16string& file);
bool CreateDirectoryPath(const std::u16string& folder);
bool DeleteFilePath(const std::u16string& file, bool clearReadOnly, LogFn logger = nullptr);
bool DeleteDirectory(const std::u16string& folder, bool recursive, bool clearReadOnly);
// The same, also handing back the failure list: paths that could not be deleted, and
// "RemoveDirectoryFailed:<folder>" for folders that could not be removed.
bool DeleteDirectory(const std::u16string& folder, bool recursive, bool clearReadOnly,
                     std::vector<std::u16string>& failures);
// Hiding lists the folder's name in its parent folder's ".hidden" file (on Windows: sets the
// hidden attribute); un-hiding removes it. A name with a line break cannot be listed and is
// refused. Opening starts the opener (see opener.h) on the folder's absolute path.
bool HideDirectory(const std::u16string& folder);
bool UnhideDirectory(const std::u16string& folder);
bool OpenDirectory(const std::u16string& folder);
bool IsNetworkPath(const std::u16string& path);
// Gives the owner read and write rights (and search rights on a folder); on Windows merges a
// full-control entry for the Administrators group, inherited below. Refuses a link.
bool GrantAdministratorsAccess(const std::u16string& path);
// ReadUTF8TextFile lives in foundation/read_utf8_text_file.h.

}  // namespace filespanel
