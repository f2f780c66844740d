// Deletion of files and folder trees with read-only handling, from file_utils.h. A read-only file
// refuses deletion with the access-denied error until its attribute is cleared; a link inside a
// tree is removed as a link and never followed into its target.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <vector>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

std::u16string display(const std::wstring& wide) { return withoutLongPrefix(fromWide(wide)); }

bool deleteFile(const std::wstring& wide, bool clearReadOnly, LogFn logger) {
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD missing = ::GetLastError();
    if (missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND) return true;
  }
  if (::DeleteFileW(wide.c_str())) return true;
  DWORD error = ::GetLastError();
  if (isAccessDeniedError(error) && clearReadOnly && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    logUtilityTo(logger, kLogTrace, kTag,
                 u"File '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only "
                 u"attr and retry deleting",
                 display(wide), static_cast<int>(attributes));
    if (::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL) && ::DeleteFileW(wide.c_str())) {
      return true;
    }
    error = ::GetLastError();
  }
  logUtilityTo(logger, kLogError, kTag, u"Failed to delete file: '%s' LastError:%d", display(wide),
               static_cast<int>(error));
  return false;
}

bool deleteFolder(const std::wstring& wide, bool recursive, bool clearReadOnly, bool outermost,
                  std::vector<std::u16string>& failures) {
  const std::u16string folder = display(wide);
  if (recursive) {
    // The names are read first and removed after, so the listing never runs over a folder that
    // is changing under it.
    std::vector<std::pair<std::wstring, DWORD>> entries;
    WIN32_FIND_DATAW entry;
    HANDLE listing = ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry,
                                        FindExSearchNameMatch, nullptr, 0);
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") entries.emplace_back(name, entry.dwFileAttributes);
      } while (::FindNextFileW(listing, &entry));
      ::FindClose(listing);
    }
    for (const auto& [name, attributes] : entries) {
      const std::wstring child = wide + L"\\" + name;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !isReparsePoint(attributes)) {
        deleteFolder(child, recursive, clearReadOnly, false, failures);
      } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY)
                     ? !::RemoveDirectoryW(child.c_str())
                     : !deleteFile(child, clearReadOnly, nullptr)) {
        logUtility(kLogWarning, kTag, u"File %s failed to delete", display(child));
        failures.push_back(display(child));
      }
    }
  }
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (clearReadOnly && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    logUtility(kLogTrace, kTag,
               u"Directory '%s' is with read-only. Its attribute is: '%d'. UnSetting its "
               u"read-only attr and retry deleting",
               folder, static_cast<int>(attributes));
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (::RemoveDirectoryW(wide.c_str())) {
    if (outermost) {
      logUtility(kLogInfo, kTag, u"Successfully deleted directory from path: %s. Recursive: %d",
                 folder, recursive ? 1 : 0);
    }
    return true;
  }
  const DWORD error = ::GetLastError();
  failures.push_back(u"RemoveDirectoryFailed:" + folder);
  logUtility(kLogInfo, kTag, u"Failed to remove directory %s Error %d", folder,
             static_cast<int>(error));
  return false;
}

}  // namespace

bool DeleteFilePath(const std::u16string& file, bool clearReadOnly, LogFn logger) {
  std::wstring wide;
  if (!toWidePath(file, wide)) {
    logUtilityTo(logger, kLogError, kTag, u"Failed to delete file: '%s' LastError:%d", file,
                 static_cast<int>(ERROR_INVALID_PARAMETER));
    return false;
  }
  return deleteFile(wide, clearReadOnly, logger);
}

bool DeleteDirectory(const std::u16string& folder, bool recursive, bool clearReadOnly,
                     std::vector<std::u16string>& failures) {
  std::wstring wide;
  // A link to a folder is not a folder here: deleting through it would empty its target.
  const DWORD attributes =
      toWidePath(folder, wide) ? ::GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      isReparsePoint(attributes)) {
    logUtility(kLogWarning, kTag, u"Directory to delete not present at location '%s'", folder);
    return false;
  }
  while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
  return deleteFolder(wide, recursive, clearReadOnly, true, failures);
}

bool DeleteDirectory(const std::u16string& folder, bool recursive, bool clearReadOnly) {
  std::vector<std::u16string> failures;
  return DeleteDirectory(folder, recursive, clearReadOnly, failures);
}

}  // namespace filespanel
