// CreateGUIDString of text_utils.h: a random (version 4) id from the kernel's generator.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "foundation/text_utils.h"

namespace filespanel {

namespace {

// Sixteen bytes straight from getrandom: one system call per id, no generator state kept in the
// process, so a forked host never repeats its parent's ids and nothing is reseeded per call.
bool fillRandom(uint8_t* bytes, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

bool CreateGUIDString(std::u16string& output) {
  uint8_t id[16];
  if (!fillRandom(id, sizeof id)) return false;
  id[6] = static_cast<uint8_t>((id[6] & 0x0F) | 0x40);  // version 4
  id[8] = static_cast<uint8_t>((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string guid(38, u'{');
  size_t at = 1;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) guid[at++] = u'-';
    guid[at++] = kHex[id[i] >> 4];
    guid[at++] = kHex[id[i] & 0x0F];
  }
  guid[37] = u'}';
  output = std::move(guid);
  return true;
}

}  // namespace filespanel
