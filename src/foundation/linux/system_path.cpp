#include "foundation/linux/system_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/text_utils.h"

namespace filespanel {

bool toSystemPath(const std::u16string& path, std::string& bytes) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  return NativeToUTF8(path, bytes, nullptr);
}

bool fromSystemPath(const std::string& bytes, std::u16string& path) {
  if (bytes.find('\0') != std::string::npos) return false;
  return UTF8ToNative(bytes, path, nullptr);
}

std::u16string displayPath(const std::string& bytes) {
  std::u16string text;
  if (fromSystemPath(bytes, text)) return text;
  text.clear();
  for (unsigned char c : bytes) text.push_back(c < 0x80 && c != 0 ? char16_t(c) : u'\uFFFD');
  return text;
}

std::string parentOfSystemPath(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

std::string childOfSystemPath(const std::string& folder, const std::string& name) {
  std::string child;
  child.reserve(folder.size() + 1 + name.size());
  child.append(folder).append(1, '/').append(name);
  return child;
}

bool writeAllBytes(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool readAllBytes(int fd, std::string& content) {
  char piece[8192];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(piece, static_cast<size_t>(got));
  }
}

void syncFolder(const std::string& folder) {
  ScopedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

ScopedFd::~ScopedFd() { close(); }

bool ScopedFd::close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

}  // namespace filespanel
