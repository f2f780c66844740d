// The small helpers the Windows file functions share: UTF-16 paths to the wide strings of the
// system calls (never the ANSI code page), the last error, and handles closed on scope exit.
#pragma once

#include <windows.h>

#include <string>

namespace filespanel {

// The wide form of a path for the system's "W" functions: "/" becomes "\" (it is no name character
// here) and a long absolute path gets the "\\?\" prefix that lifts the 260-character limit. False
// for an empty path or one with an embedded NUL, which would name another file.
bool toWidePath(const std::u16string& path, std::wstring& wide);
std::u16string fromWide(const wchar_t* text, size_t size);
inline std::u16string fromWide(const std::wstring& text) {
  return fromWide(text.data(), text.size());
}

// The path without a "\\?\" prefix ("\\?\UNC\server" becomes "\\server").
std::u16string withoutLongPrefix(const std::u16string& path);

inline bool isSeparatorChar(char16_t c) { return c == u'\\' || c == u'/'; }

inline bool isAccessDeniedError(DWORD error) { return error == ERROR_ACCESS_DENIED; }

// True for a folder that is a link (a symbolic link or a junction): never followed.
inline bool isReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

}  // namespace filespanel
