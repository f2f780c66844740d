/*
 * Writes each line to the file with a UTC time in front and to the console without one. Both
 * outputs happen under one lock, so lines from different threads do not mix and have the same
 * order in both places.
 */
#include "host_journal.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace filespanel::livehost {
namespace {

// Seconds and milliseconds come from the same clock reading, so they cannot disagree: 83045 ms
// after midnight gives "00:01:23.045".
std::string timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M:%S", &parts);
  char withMillis[40];
  std::snprintf(withMillis, sizeof withMillis, "%s.%03d", text, static_cast<int>(millis));
  return withMillis;
}

}  // namespace

HostJournal::HostJournal(const std::filesystem::path& file, bool console, bool verbose)
    : file_(file, std::ios::app), console_(console), verbose_(verbose) {}

void HostJournal::line(const std::string& text, Echo echo) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Flushed line by line, so what was logged before a crash of the process has already left its
  // buffers.
  if (file_.is_open()) file_ << timestamp() << " " << text << "\n" << std::flush;
  if (console_ && echo == Echo::kConsole) std::cout << text << "\n" << std::flush;
}

void HostJournal::trace(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_.is_open()) file_ << timestamp() << " " << text << "\n" << std::flush;
  if (console_ && verbose_) std::cout << text << "\n" << std::flush;
}

}  // namespace filespanel::livehost
