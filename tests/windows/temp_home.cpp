// TempHome on Windows. The known folders cannot be pointed elsewhere by the environment, so the
// folders the plug-in keeps there ("Quorvin" below local and roaming application data and the
// common program files) are removed when a test starts and when it ends. That is only done in a
// wine prefix made for the run (scripts/windows-test sets FILESPANEL_THROWAWAY_PREFIX); anywhere
// else TempHome refuses, so a test never removes a real user's files.
#include "temp_home.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "foundation/file_utils.h"

namespace filespanel::testing {
namespace {

void removeProductFolders() {
  for (KnownFolder folder : {KnownFolder::kLocalAppData, KnownFolder::kRoamingAppData,
                             KnownFolder::kProgramFilesCommon}) {
    std::u16string path;
    if (GetKnownFolderPath(folder, path) && IsDirectoryPath(path + u"\\Quorvin")) {
      DeleteDirectory(path + u"\\Quorvin", true, true);
    }
  }
}

}  // namespace

TempHome::TempHome() {
  const char* throwaway = std::getenv("FILESPANEL_THROWAWAY_PREFIX");
  if (throwaway == nullptr || std::string(throwaway) != "1") {
    throw std::runtime_error("TempHome needs a throwaway prefix (FILESPANEL_THROWAWAY_PREFIX=1)");
  }
  removeProductFolders();
  wchar_t name[64];
  for (unsigned attempt = 0;; ++attempt) {
    swprintf(name, 64, L"filespanel-test-%lu-%u", ::GetCurrentProcessId(), attempt);
    root_ = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    if (std::filesystem::create_directory(root_, error)) break;
    if (attempt > 1000) throw std::runtime_error("no temporary folder");
  }
  std::filesystem::create_directories(dataHome());
  std::filesystem::create_directories(configHome());
}

TempHome::~TempHome() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  removeProductFolders();
}

std::u16string TempHome::u16(const std::filesystem::path& relative) const {
  return (relative.empty() ? root_ : root_ / relative).u16string();
}

}  // namespace filespanel::testing
