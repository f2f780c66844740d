#include "foundation/native_library.h"

#include "foundation/log_sink.h"
#include "foundation/windows/wide_path.h"

namespace filespanel {

NativeLibrary::~NativeLibrary() { free(); }

bool NativeLibrary::load(const std::u16string& path) {
  if (handle_ != nullptr) return true;
  std::wstring wide;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (toWidePath(path, wide)) {
    handle_ = ::LoadLibraryW(wide.c_str());
    if (handle_ == nullptr) error = ::GetLastError();
  }
  if (handle_ == nullptr) {
    logUtility(kLogWarning, u"NativeLibrary", u"Unable to load library at path: %s. Error: %d",
               path, static_cast<int>(error));
    return false;
  }
  return true;
}

void NativeLibrary::free() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* NativeLibrary::symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace filespanel
