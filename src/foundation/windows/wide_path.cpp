#include "foundation/windows/wide_path.h"

namespace filespanel {
namespace {

constexpr size_t kShortPathLimit = 248;  // CreateDirectoryW's limit, below MAX_PATH

}  // namespace

bool toWidePath(const std::u16string& path, std::wstring& wide) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  std::wstring result;
  result.reserve(path.size() + 8);
  for (char16_t c : path) result.push_back(c == u'/' ? L'\\' : static_cast<wchar_t>(c));
  const bool drivePath = result.size() >= 3 && result[1] == L':' && result[2] == L'\\';
  const bool uncPath = result.size() >= 2 && result[0] == L'\\' && result[1] == L'\\' &&
                       result.compare(0, 4, L"\\\\?\\") != 0 &&
                       result.compare(0, 4, L"\\\\.\\") != 0;
  if (result.size() >= kShortPathLimit && (drivePath || uncPath)) {
    // The prefix turns off the system's own clean-up of the path, so only absolute paths without
    // dot components get it.
    if (result.find(L"\\.\\") == std::wstring::npos &&
        result.find(L"\\..\\") == std::wstring::npos) {
      result = drivePath ? L"\\\\?\\" + result : L"\\\\?\\UNC\\" + result.substr(2);
    }
  }
  wide = std::move(result);
  return true;
}

std::u16string fromWide(const wchar_t* text, size_t size) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), size);
}

std::u16string withoutLongPrefix(const std::u16string& path) {
  if (path.compare(0, 8, u"\\\\?\\UNC\\") == 0) return u"\\\\" + path.substr(8);
  if (path.compare(0, 4, u"\\\\?\\") == 0) return path.substr(4);
  return path;
}

}  // namespace filespanel
