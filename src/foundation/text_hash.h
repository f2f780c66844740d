// TextHash and TextEqual: a hashed table keyed by UTF-16 texts, found by a string view as well as
// a string. The hash reads four units at a time, where the standard one hashes byte by byte; the
// equality compares the bytes at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/text_order.h"

namespace filespanel {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const noexcept {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t h = text.size() * kMix;
    size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      h = (h ^ word) * kMix;
      h ^= h >> 29;
    }
    for (; i < text.size(); ++i) {
      h = (h ^ text[i]) * kMix;
      h ^= h >> 29;
    }
    return static_cast<size_t>(h);
  }
};

struct TextEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return sameText(a, b);
  }
};

}  // namespace filespanel
