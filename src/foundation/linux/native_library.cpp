#include "foundation/native_library.h"

#include <dlfcn.h>

#include <cerrno>

#include "foundation/linux/system_path.h"
#include "foundation/log_sink.h"

namespace filespanel {

NativeLibrary::~NativeLibrary() { free(); }

bool NativeLibrary::load(const std::u16string& path) {
  if (handle_ != nullptr) return true;
  std::string narrow;
  if (toSystemPath(path, narrow)) {
    errno = 0;
    handle_ = dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle_ == nullptr) {
    const int error = errno;
    const char* reason = dlerror();  // also clears the loader's error state
    (void)reason;
    logUtility(kLogWarning, u"NativeLibrary", u"Unable to load library at path: %s. Error: %d",
               path, error);
    return false;
  }
  return true;
}

void NativeLibrary::free() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* NativeLibrary::symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace filespanel
