/*
 * Builds the text from 32 random hex digits, inserting the hyphens and overwriting two digits with
 * fixed bits. Each thread has its own generator, so no lock is needed.
 */
#include "guid_text.h"

#include <random>

namespace filespanel::livehost {

std::u16string randomGuidText() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out = u"{";
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back(u'-');
    unsigned digit = static_cast<unsigned>(generator() & 0xF);
    if (i == 12) digit = 4;                // version 4
    // Keeps the two low bits and sets the top one, giving 8, 9, A or B: a random 14 becomes 8 | 2
    // = 10, written "A".
    if (i == 16) digit = 8 | (digit & 3);  // the variant bits
    out.push_back(kHex[digit]);
  }
  out.push_back(u'}');
  return out;
}

}  // namespace filespanel::livehost
