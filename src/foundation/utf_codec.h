// One code point at a time between UTF-8, UTF-16 and Unicode scalar values. Header-only, so the
// stand-in tools share it without linking the plug-in. Readers refuse every invalid or truncated
// sequence (lone surrogates, overlong forms, values above U+10FFFF); callers decide whether that
// is a failure (the plug-in) or a replacement character (display in the tools).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace filespanel::utf {

// Reads the code point at `i` and moves `i` past it; false (and `i` unchanged) when invalid.
inline bool readCodePoint(const std::u16string& in, size_t& i, uint32_t& c) {
  uint32_t unit = in[i];
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (i + 1 >= in.size()) return false;
    uint32_t low = in[i + 1];
    if (low < 0xDC00 || low > 0xDFFF) return false;
    c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    i += 2;
    return true;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
  c = unit;
  ++i;
  return true;
}

inline bool readCodePoint(const std::string& in, size_t& i, uint32_t& c) {
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  uint32_t lead = s[i];
  size_t extra;
  uint32_t min;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, min = 0x80, lead &= 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, min = 0x800, lead &= 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, min = 0x10000, lead &= 0x07;
  } else {
    return false;
  }
  if (i + extra >= in.size()) return false;  // truncated sequence
  uint32_t value = lead;
  for (size_t k = 1; k <= extra; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return false;
    value = (value << 6) | (s[i + k] & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  c = value;
  i += extra + 1;
  return true;
}

inline void appendCodePoint(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

inline void appendCodePoint(uint32_t c, std::u16string& out) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace filespanel::utf
