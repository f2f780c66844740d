// Copies of files and folder trees, and folder creation, from file_utils.h. The tree copy never
// follows a link: a linked file is copied as a link, a linked folder is recreated as a link.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <utility>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

std::u16string display(const std::wstring& wide) { return withoutLongPrefix(fromWide(wide)); }

bool failCopy(const std::wstring& from, const std::wstring& to, DWORD error) {
  logUtility(kLogError, kTag, u"Failed to copy '%s' to '%s'. LastError: %d", display(from),
             display(to), static_cast<int>(error));
  return false;
}

bool isFolder(const std::wstring& wide) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

DWORD copyFile(const std::wstring& from, const std::wstring& to, bool copyLinkAsLink) {
  BOOL cancel = FALSE;
  const DWORD flags = copyLinkAsLink ? COPY_FILE_COPY_SYMLINK : 0;
  return ::CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, &cancel, flags)
             ? ERROR_SUCCESS
             : ::GetLastError();
}

// Creates one folder of the copy; one already there counts. A linked source folder becomes a link
// to the same target (CreateDirectoryExW copies the template's link).
DWORD makeFolder(const std::wstring& from, const std::wstring& to, bool sourceIsLink) {
  const BOOL made = sourceIsLink ? ::CreateDirectoryExW(from.c_str(), to.c_str(), nullptr)
                                 : ::CreateDirectoryW(to.c_str(), nullptr);
  if (made) return ERROR_SUCCESS;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
    return isFolder(to) ? ERROR_SUCCESS : error;
  }
  return error;
}

bool repairAccess(const std::wstring& path) {
  std::u16string target = display(path);
  if (!PathExists(target) && !RemoveFileSpec(target)) return false;
  return GrantAdministratorsAccess(target);
}

// The destination of a copy is given normal attributes: the copy of a read-only file stays
// writable, as a copy the system makes for itself should.
void clearAttributes(const std::wstring& wide) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !isReparsePoint(attributes)) {
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

}  // namespace

bool CreateDirectoryPath(const std::u16string& folder) {
  std::wstring wide;
  if (!toWidePath(folder, wide)) return false;
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return isFolder(wide);
  // Each missing folder from the root down, as the shell's SHCreateDirectoryEx does, but without
  // its 248-character limit: the parts are made with the same wide, prefixed form.
  std::u16string absolute;
  if (!ResolvePath(folder, absolute)) {
    logUtility(kLogError, kTag, u"SHCreateDirectoryEx failed. Error: %d",
               static_cast<int>(ERROR_BAD_PATHNAME));
    return false;
  }
  std::vector<std::u16string> missing;
  for (std::u16string part = absolute; !PathExists(part);) {
    missing.push_back(part);
    std::u16string parent = part;
    if (!RemoveFileSpec(parent) || parent == part) break;
    part = parent;
  }
  DWORD error = ERROR_SUCCESS;
  for (auto part = missing.rbegin(); part != missing.rend() && error == ERROR_SUCCESS; ++part) {
    std::wstring partWide;
    if (!toWidePath(*part, partWide)) {
      error = ERROR_BAD_PATHNAME;
    } else if (!::CreateDirectoryW(partWide.c_str(), nullptr) &&
               ::GetLastError() != ERROR_ALREADY_EXISTS) {
      error = ::GetLastError();
    }
  }
  if (isFolder(wide)) return true;
  logUtility(kLogError, kTag, u"SHCreateDirectoryEx failed. Error: %d",
             static_cast<int>(error == ERROR_SUCCESS ? ERROR_DIRECTORY : error));
  return false;
}

void FlushFileToDisk(const std::u16string& file) {
  std::wstring wide;
  if (!toWidePath(file, wide)) return;
  ScopedHandle handle(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING,
                                    nullptr));
  if (handle.valid()) ::FlushFileBuffers(handle.get());
}

bool CopyFileFromSourceToDestination(const std::u16string& source,
                                     const std::u16string& destination) {
  std::wstring from, to;
  if (!toWidePath(source, from) || ::GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) {
    logUtility(kLogError, kTag, u"Source file does not exist in CopyFileFromSourceToDestination");
    return false;
  }
  if (!toWidePath(destination, to)) return false;
  if (PathExists(destination) && !DeleteFilePath(destination, true)) return false;
  std::u16string folder = destination;
  if (RemoveFileSpec(folder) && !folder.empty()) CreateDirectoryPath(folder);
  const DWORD error = copyFile(from, to, false);
  if (error != ERROR_SUCCESS) {
    logUtility(kLogError, kTag, u"Failed to copy file at the destination:'%s'. LastError: %d",
               destination, static_cast<int>(error));
    return false;
  }
  clearAttributes(to);
  return true;
}

bool CopyDirectoryTree(const std::u16string& source, const std::u16string& destination,
                       bool repairPermissions) {
  std::wstring rootFrom, rootTo;
  if (!toWidePath(source, rootFrom) || !toWidePath(destination, rootTo)) return false;
  // Last in, first out: the tree is walked without recursion, so its depth cannot exhaust the
  // stack.
  std::vector<std::pair<std::wstring, std::wstring>> pending{{rootFrom, rootTo}};
  while (!pending.empty()) {
    const auto [fromFolder, toFolder] = pending.back();
    pending.pop_back();
    WIN32_FIND_DATAW entry;
    HANDLE listing = ::FindFirstFileExW((fromFolder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return failCopy(fromFolder, toFolder, ::GetLastError());
    bool ok = true;
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring from = fromFolder + L"\\" + name;
      const std::wstring to = toFolder + L"\\" + name;
      const bool link = isReparsePoint(entry.dwFileAttributes);
      DWORD error;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = makeFolder(from, to, link);
        if (isAccessDeniedError(error) && repairPermissions) {
          if (!repairAccess(to)) {
            ok = failCopy(from, to, ::GetLastError());
            break;
          }
          error = makeFolder(from, to, link);
        }
        if (error == ERROR_SUCCESS && !link) pending.emplace_back(from, to);
      } else {
        error = copyFile(from, to, true);
        if (isAccessDeniedError(error) && repairPermissions && repairAccess(to)) {
          error = copyFile(from, to, true);
        }
        if (error == ERROR_SUCCESS && !link) {
          FlushFileToDisk(display(to));
          clearAttributes(to);
        }
      }
      if (error != ERROR_SUCCESS) {
        ok = failCopy(from, to, error);
        break;
      }
    } while (::FindNextFileW(listing, &entry));
    const DWORD end = ok ? ::GetLastError() : ERROR_NO_MORE_FILES;
    ::FindClose(listing);
    if (!ok) return false;
    if (end != ERROR_NO_MORE_FILES) return failCopy(fromFolder, toFolder, end);
  }
  return true;
}

bool CopyDirectory(const std::u16string& source, const std::u16string& destination) {
  if (!IsDirectoryPath(source)) return false;
  if (!IsDirectoryPath(destination) && !CreateDirectoryPath(destination)) return false;
  // A destination inside the source would be copied into itself without end.
  std::u16string realFrom, realTo;
  if (!ResolvePath(source, realFrom) || !ResolvePath(destination, realTo)) return false;
  if (IsSameOrInsidePath(realTo, realFrom)) {
    logUtility(kLogError, kTag, u"Cannot copy folder '%s' into itself at '%s'", source,
               destination);
    return false;
  }
  return CopyDirectoryTree(source, destination, true);
}

}  // namespace filespanel
