// A dynamically loaded library (dlopen, LoadLibraryW on Windows) that stays loaded until free() or
// the object's end, used to reach optional system functions. Not shared between threads.
#pragma once

#include <string>

namespace filespanel {

class NativeLibrary {
 public:
  NativeLibrary() = default;
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // Loads the library at `path` (a bare file name is searched the loader's way). A library already
  // loaded stays as it is and the answer is true. Failures are logged with tag "NativeLibrary".
  bool load(const std::u16string& path);
  void free();
  bool isLoaded() const { return handle_ != nullptr; }
  // The address of `name` in the loaded library, or null.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace filespanel
