#include "temp_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "log_format.h"

namespace filespanel::testing {

TempHome::TempHome() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "filespanel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directories(dataHome());
  std::filesystem::create_directories(configHome());
  setenv("HOME", root_.c_str(), 1);
  setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
  // The installer's product database is looked for (and its folder made) below the program
  // files folder, which must not be the machine's.
  setenv("FILESPANEL_PROGRAM_FILES", (root_ / "programs").c_str(), 1);
}

TempHome::~TempHome() {
  std::error_code ignored;
  // Tests may leave folders without write or search rights; give them back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(
           root_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::u16string TempHome::u16(const std::filesystem::path& relative) const {
  return standin::fromUtf8((relative.empty() ? root_ : root_ / relative).string());
}

}  // namespace filespanel::testing
