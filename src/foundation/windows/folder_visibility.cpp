// Hiding, un-hiding and opening folders, from file_utils.h: the folder's hidden attribute, and the
// shell's "open" verb.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/opener.h"
#include "foundation/text_utils.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FileUtils";
// The attributes SetFileAttributesW accepts; the others (directory, reparse point) are the
// system's to keep.
constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_TEMPORARY;

bool folderAttributes(const std::u16string& folder, std::wstring& wide, DWORD& attributes) {
  if (!IsDirectoryPath(folder) || !toWidePath(folder, wide)) return false;
  attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES;
}

bool setHidden(const std::u16string& folder, bool hidden, const char16_t* missingLine) {
  std::wstring wide;
  DWORD attributes = 0;
  if (!folderAttributes(folder, wide, attributes)) {
    logUtility(kLogWarning, kTag, missingLine, folder);
    return false;
  }
  DWORD wanted = attributes & kSettable;
  wanted = hidden ? wanted | FILE_ATTRIBUTE_HIDDEN : wanted & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
  if (wanted == (attributes & kSettable)) return true;
  if (::SetFileAttributesW(wide.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL)) return true;
  logUtility(kLogError, kTag, u"Failed to set the attributes of '%s'. LastError: %d", folder,
             static_cast<int>(::GetLastError()));
  return false;
}

}  // namespace

bool HideDirectory(const std::u16string& folder) {
  return setHidden(folder, true, u"Directory to hide not present at location '%s'");
}

bool UnhideDirectory(const std::u16string& folder) {
  return setHidden(folder, false, u"Directory to un-hide not present at location '%s'");
}

bool OpenDirectory(const std::u16string& folder) {
  std::wstring wide;
  DWORD attributes = 0;
  if (!folderAttributes(folder, wide, attributes)) {
    logUtility(kLogWarning, kTag, u"Directory to open not present at location '%s'", folder);
    return false;
  }
  std::u16string absolute;
  std::string utf8;
  if (!ResolvePath(folder, absolute) || !NativeToUTF8(absolute, utf8, nullptr)) return false;
  return launchOpener(utf8);
}

}  // namespace filespanel
