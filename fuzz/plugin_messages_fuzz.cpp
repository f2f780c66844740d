// Drives the whole plug-in through processMessage as its host would (PluginFuzzSession): a fresh
// controller in an emptied home for every input, a sign-in and an open panel when the input asks
// for them, then a dozen messages of every registered name with generated XML. Crashes, sanitizer
// reports, leaks, hangs (libFuzzer's -timeout) and a file beside the home that was moved, changed
// or deleted are the findings.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "plugin_fuzz_session.h"

namespace {

filespanel::fuzzing::PluginFuzzSession* g_session = nullptr;
std::filesystem::path* g_root = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = (std::filesystem::temp_directory_path() / "filespanel-fuzz-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) __builtin_trap();
  g_root = new std::filesystem::path(root);
  g_session = new filespanel::fuzzing::PluginFuzzSession(*g_root);
  // The session stays to the end of the process; only the files go at exit.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(*g_root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_session->run(data, size)) __builtin_trap();
  return 0;
}
