// Path helpers and known folders of file_utils.h. Paths take "\" or "/" as separators, a drive
// letter or a "\\server\share" root, and compare without regard to case, as the file system does.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";

// The length of the path's root: "C:\" (3), "C:" (2), "\\server\share\" (up to the share's end),
// "\" (1), or 0 for a relative path.
size_t rootLength(const std::u16string& path) {
  if (path.size() >= 2 && path[1] == u':') {
    return path.size() >= 3 && isSeparatorChar(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && isSeparatorChar(path[0]) && isSeparatorChar(path[1])) {
    size_t position = 2;
    for (int part = 0; part < 2 && position < path.size(); ++part) {
      while (position < path.size() && !isSeparatorChar(path[position])) ++position;
      if (position < path.size()) ++position;
    }
    return position;
  }
  return !path.empty() && isSeparatorChar(path[0]) ? 1 : 0;
}

bool isAbsolute(const std::u16string& path) {
  const size_t root = rootLength(path);
  return root >= 3 || (root > 0 && path.size() >= 2 && isSeparatorChar(path[1]));
}

void trimTrailingSeparators(std::u16string& path) {
  const size_t root = rootLength(path);
  while (path.size() > std::max<size_t>(root, 1) && isSeparatorChar(path.back())) path.pop_back();
}

bool sameText(const std::u16string& a, const std::u16string& b) {
  return ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()),
                                static_cast<int>(a.size()),
                                reinterpret_cast<const wchar_t*>(b.data()),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool knownFolder(REFKNOWNFOLDERID id, std::u16string& path) {
  PWSTR found = nullptr;
  HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &found);
  if (FAILED(result)) {
    ::CoTaskMemFree(found);
    found = nullptr;
    // The folder's default place, for a folder the user's profile does not have yet.
    result =
        ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT_PATH | KF_FLAG_DONT_VERIFY, nullptr, &found);
  }
  if (FAILED(result) || found == nullptr) {
    ::CoTaskMemFree(found);
    return false;
  }
  path = fromWide(found, wcslen(found));
  ::CoTaskMemFree(found);
  return !path.empty();
}

// The final path of an existing file or folder, links resolved, without the "\\?\" prefix.
bool finalPath(const std::wstring& wide, std::u16string& resolved) {
  ScopedHandle handle(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return false;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(
        handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < buffer.size()) {
      resolved = withoutLongPrefix(fromWide(buffer.data(), length));
      return true;
    }
    buffer.resize(length + 1);
  }
  return false;
}

}  // namespace

bool GetKnownFolderPath(KnownFolder folder, std::u16string& path) {
  std::u16string found;
  bool ok = false;
  switch (folder) {
    case KnownFolder::kUserProfile:
      ok = knownFolder(FOLDERID_Profile, found);
      break;
    case KnownFolder::kRoamingAppData:
      ok = knownFolder(FOLDERID_RoamingAppData, found);
      break;
    case KnownFolder::kLocalAppData:
      ok = knownFolder(FOLDERID_LocalAppData, found);
      break;
    case KnownFolder::kProgramFilesCommon:
      ok = knownFolder(FOLDERID_ProgramFilesCommonX86, found);
      break;
  }
  if (!ok) return false;
  if (found.size() > 3 && found.back() == u'\\') found.pop_back();
  path = found;
  return true;
}

bool NormalizePathSeparators(std::u16string& path) {
  if (path.empty()) return false;
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return true;
}

bool RemoveFileSpec(std::u16string& path) {
  std::u16string parent = path;
  trimTrailingSeparators(parent);
  const size_t root = rootLength(parent);
  if (parent.empty() || parent.size() <= root) {
    logUtility(kLogError, kTag, u"Failed to remove file spec error: %d",
               static_cast<int>(ERROR_INVALID_PARAMETER));
    return false;
  }
  size_t cut = parent.size();
  while (cut > root && !isSeparatorChar(parent[cut - 1])) --cut;
  parent.erase(cut);
  trimTrailingSeparators(parent);
  path = parent;
  return true;
}

bool AppendPath(const std::u16string& folder, const std::u16string& name, std::u16string& joined) {
  if (folder.empty() || name.empty()) return false;
  // The name stays below the folder: a leading separator or a drive does not restart at a root,
  // and a ".." component, which would climb out of the folder, is refused.
  if (name.size() >= 2 && name[1] == u':') return false;
  size_t start = 0;
  while (start < name.size() && isSeparatorChar(name[start])) ++start;
  const std::u16string rest = name.substr(start);
  size_t from = 0;
  while (from <= rest.size()) {
    size_t end = from;
    while (end < rest.size() && !isSeparatorChar(rest[end])) ++end;
    if (rest.compare(from, end - from, u"..") == 0) return false;
    from = end + 1;
  }
  std::u16string result = folder;
  trimTrailingSeparators(result);
  if (!rest.empty()) {
    if (!isSeparatorChar(result.back())) result.push_back(kPathSeparator);
    result += rest;
  }
  joined = result;
  return true;
}

bool PathExists(const std::u16string& path) {
  std::wstring wide;
  return toWidePath(path, wide) && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectoryPath(const std::u16string& path) {
  std::wstring wide;
  if (!toWidePath(path, wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  // A link to a folder counts when its target is one, as on other systems.
  if (!isReparsePoint(attributes)) return true;
  std::u16string target;
  return finalPath(wide, target);
}

bool IsEmptyDirectory(const std::u16string& path) {
  std::wstring wide;
  if (!IsDirectoryPath(path) || !toWidePath(path, wide)) return false;
  WIN32_FIND_DATAW entry;
  HANDLE listing = ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (empty && ::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  return empty;
}

bool ListDirectoryNames(const std::u16string& folder, std::vector<std::u16string>& names) {
  std::wstring wide;
  if (!toWidePath(folder, wide)) return false;
  WIN32_FIND_DATAW entry;
  HANDLE listing = ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &entry,
                                      FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return false;
  names.clear();
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(fromWide(name.c_str(), name.size()));
  } while (::FindNextFileW(listing, &entry));
  ::FindClose(listing);
  return true;
}

bool GetRegularFileSize(const std::u16string& path, uint64_t& size) {
  std::wstring wide;
  if (!toWidePath(path, wide)) {
    errno = EINVAL;
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    errno = ENOENT;
    return false;
  }
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    errno = EINVAL;
    return false;
  }
  size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

bool ReadFileBytes(const std::u16string& path, std::string& bytes) {
  std::wstring wide;
  if (!toWidePath(path, wide)) return false;
  ScopedHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  std::string content;
  char piece[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), piece, sizeof piece, &got, nullptr)) return false;
    if (got == 0) break;
    content.append(piece, got);
  }
  bytes = std::move(content);
  return true;
}

std::u16string GetFileNameFromPath(const std::u16string& path) {
  std::u16string trimmed = path;
  trimTrailingSeparators(trimmed);
  const size_t root = rootLength(trimmed);
  if (trimmed.size() <= root) return trimmed;
  size_t cut = trimmed.size();
  while (cut > root && !isSeparatorChar(trimmed[cut - 1])) --cut;
  return trimmed.substr(cut);
}

bool ResolvePath(const std::u16string& path, std::u16string& resolved) {
  std::wstring wide;
  if (!isAbsolute(path) || !toWidePath(path, wide)) return false;
  // The system's own clean-up takes out ".", ".." and repeated separators.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::vector<wchar_t> full(needed + 1);
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed + 1, full.data(), nullptr);
  if (length == 0 || length > needed) return false;
  std::u16string clean = withoutLongPrefix(fromWide(full.data(), length));
  trimTrailingSeparators(clean);
  // Links are resolved on the longest part that exists; the rest is appended as it is.
  std::u16string existing = clean;
  std::u16string rest;
  for (;;) {
    std::wstring existingWide;
    std::u16string real;
    if (toWidePath(existing, existingWide) && finalPath(existingWide, real)) {
      trimTrailingSeparators(real);
      std::u16string result = real;
      if (!rest.empty()) {
        if (!isSeparatorChar(result.back())) result.push_back(u'\\');
        result += rest;
      }
      resolved = result;
      return true;
    }
    std::u16string parent = existing;
    if (!RemoveFileSpec(parent) || parent == existing) break;
    const std::u16string name = GetFileNameFromPath(existing);
    rest = rest.empty() ? name : name + u"\\" + rest;
    existing = parent;
  }
  // Nothing of it exists (a drive not present): the clean form is the answer.
  resolved = clean;
  return true;
}

bool IsSameOrInsidePath(const std::u16string& path, const std::u16string& folder) {
  std::u16string inner = path;
  std::u16string outer = folder;
  for (std::u16string* text : {&inner, &outer}) {
    for (char16_t& c : *text) {
      if (c == u'/') c = u'\\';
    }
    trimTrailingSeparators(*text);
  }
  if (inner.empty() || outer.empty()) return false;
  if (sameText(inner, outer)) return true;
  if (inner.size() <= outer.size()) return false;
  const bool outerEndsInSeparator = outer.back() == u'\\';  // a root such as "C:\"
  return sameText(inner.substr(0, outer.size()), outer) &&
         (outerEndsInSeparator || inner[outer.size()] == u'\\');
}

bool IsNetworkPath(const std::u16string& path) {
  if (path.empty()) return false;
  std::u16string clean = withoutLongPrefix(path);
  for (char16_t& c : clean) {
    if (c == u'/') c = u'\\';
  }
  if (clean.compare(0, 4, u"\\\\.\\") == 0) return false;  // a device, not a share
  if (clean.size() > 2 && clean[0] == u'\\' && clean[1] == u'\\') return true;
  if (clean.size() < 2 || clean[1] != u':') return false;
  // A mapped drive: the drive's own type, whether the path exists yet or not.
  const std::wstring root{static_cast<wchar_t>(clean[0]), L':', L'\\'};
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace filespanel
