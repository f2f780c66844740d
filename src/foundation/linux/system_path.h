// Conversion between the system's UTF-16 paths and the byte paths of the kernel, and the small
// file-descriptor helpers the file-system utilities share. A path with an embedded NUL or an
// invalid UTF-16 sequence has no byte form: the conversion fails rather than naming another file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace filespanel {

bool toSystemPath(const std::u16string& path, std::string& bytes);
bool fromSystemPath(const std::string& bytes, std::u16string& path);

// A path for log lines and failure lists: the exact text when it is UTF-8, else each byte that
// is not ASCII shown as U+FFFD.
std::u16string displayPath(const std::string& bytes);

// The folder part of a byte path ("." for a bare name, "/" for the root).
std::string parentOfSystemPath(const std::string& path);
// The byte path of `name` inside `folder`.
std::string childOfSystemPath(const std::string& folder, const std::string& name);

// The refusals that mean "no right to do this" (the access-denied error of other systems).
inline bool isAccessDenied(int error) { return error == EACCES || error == EPERM; }

// Writes all of `data`, or reads to the end into `content`, retrying after signals. False (with
// errno set) on an error.
bool writeAllBytes(int fd, const char* data, size_t size);
inline bool writeAllBytes(int fd, const std::string& data) {
  return writeAllBytes(fd, data.data(), data.size());
}
bool readAllBytes(int fd, std::string& content);

// Flushes the folder's entries to disk; errors are ignored (best effort after a rename).
void syncFolder(const std::string& folder);

// Closes a descriptor on scope exit.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd();
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false when close() reported an error.
  bool close();

 private:
  int fd_;
};

}  // namespace filespanel
