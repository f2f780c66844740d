// TextOrder: the order std::less gives UTF-16 strings (unit by unit, a prefix first), found four
// units at a time where the strings agree. The maps keyed by cloud ids compare texts of 36 units
// that share long prefixes on every lookup, which one unit at a time is a large part of a status's
// cost. Transparent, so a string view finds a string key.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace filespanel {

// Below, equal or above zero as `a` orders before, with or after `b`.
inline int compareText(std::u16string_view a, std::u16string_view b) noexcept {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  for (; i + 4 <= common; i += 4) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) break;
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Whether the two texts are equal: one comparison of their bytes, where the standard string's
// equality compares UTF-16 texts one unit at a time (a cloud id is 36 units, compared several
// times for every status).
inline bool sameText(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

struct TextOrder {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return compareText(a, b) < 0;
  }
};

// Gives each key without an entry one made from `args`, and leaves the others as they are. Keys
// walked in the map's order (a sign-in's cloud ids, read from an ordered list) each go in at the
// place after the last one, with no search among ids that share a long head.
template <typename Map, typename Keys, typename... Args>
void ensureEntries(Map& map, const Keys& keys, const Args&... args) {
  auto hint = map.begin();
  for (const auto& key : keys) hint = std::next(map.try_emplace(hint, key, args...));
}

}  // namespace filespanel
