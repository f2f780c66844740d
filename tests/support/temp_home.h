// TempHome: a fresh temporary folder that stands in for the user's home for one test. It points
// HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and FILESPANEL_PROGRAM_FILES at itself and removes itself
// after.
#pragma once

#include <filesystem>
#include <string>

namespace filespanel::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path dataHome() const { return root_ / ".local/share"; }
  std::filesystem::path configHome() const { return root_ / ".config"; }
  // A path below the home as UTF-16, as the plug-in's APIs take it.
  std::u16string u16(const std::filesystem::path& relative = {}) const;

 private:
  std::filesystem::path root_;
};

}  // namespace filespanel::testing
