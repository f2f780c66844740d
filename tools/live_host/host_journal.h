// HostJournal: the live host's line log. Every line goes to the log file (when one is open);
// lines marked for the console are printed as well. Thread-safe: all public functions lock
// mutex_.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace filespanel::livehost {

class HostJournal {
 public:
  enum class Echo { kFileOnly, kConsole };

  // Appends to `file` (lines go only to the console when it cannot be opened); prints lines on
  // the console when `console` is set, and traffic too when `verbose` is.
  HostJournal(const std::filesystem::path& file, bool console, bool verbose);
  // A line for the file and, when the console is on, for the console.
  void line(const std::string& text, Echo echo = Echo::kConsole);
  // Traffic and plug-in log lines: always to the file, to the console only when verbose.
  void trace(const std::string& text);

 private:
  std::mutex mutex_;
  std::ofstream file_;
  const bool console_;
  const bool verbose_;
};

}  // namespace filespanel::livehost
