// ExpectedTexts: the texts the panel must show for given figures, written from the text rules
// (the markers, the size, decimal and duration formats, the singular texts chosen for one) and
// the dictionary the container's localization extension answers from; it never asks the plug-in.
// The model run's oracle compares them with what the host's events say the panel shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace filespanel::livehost {

// What the engine's newest progress notification said; a count it left out is empty.
struct ReportedProgress {
  std::optional<int64_t> items, total, secondsLeft;
};

class ExpectedTexts {
 public:
  // The dictionary of the panel's texts below `appletDirectory`, as the localization stand-in
  // answers them.
  explicit ExpectedTexts(const std::filesystem::path& appletDirectory);

  std::u16string text(const std::string& key) const;
  // "@#<usedSpace>@# of @#<totalSpace>@# used", filled.
  std::u16string quota(int64_t used, int64_t total) const;
  std::u16string percentage(int64_t used, int64_t total) const;
  // The status bar's message and its progress line for a transfer in progress.
  std::u16string progressMessage(const ReportedProgress& progress) const;
  std::u16string progressLine(const ReportedProgress& progress) const;

  std::u16string decimal(double value) const;
  std::u16string size(int64_t bytes) const;
  std::u16string duration(int64_t seconds) const;

 private:
  // The singular text when `count` is 1 and the dictionary has one, else the plural.
  std::u16string counted(const std::string& plural, int64_t count) const;
  std::u16string filledProgress(const std::string& key, const ReportedProgress& progress) const;

  std::map<std::string, std::u16string> texts_;
};

}  // namespace filespanel::livehost
