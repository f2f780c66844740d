#include "log_format.h"

#include <cstdint>

namespace filespanel::standin {

std::u16string formatLogLine(const char16_t* format, va_list args) {
  std::u16string line;
  if (format == nullptr) return line;
  for (const char16_t* p = format; *p; ++p) {
    if (*p != u'%') {
      line.push_back(*p);
      continue;
    }
    char16_t spec = *++p;
    if (spec == u'\0') break;
    switch (spec) {
      case u's': {
        const char16_t* text = va_arg(args, const char16_t*);
        line += text ? text : u"(null)";
        break;
      }
      case u'd': {
        int value = va_arg(args, int);
        std::string digits = std::to_string(value);
        line.append(digits.begin(), digits.end());
        break;
      }
      case u'x': {
        unsigned value = va_arg(args, unsigned);
        static const char16_t kHex[] = u"0123456789abcdef";
        std::u16string hex;
        do {
          hex.insert(hex.begin(), kHex[value & 0xF]);
          value >>= 4;
        } while (value);
        line += hex;
        break;
      }
      case u'%':
        line.push_back(u'%');
        break;
      default:
        line.push_back(u'%');
        line.push_back(spec);
    }
  }
  return line;
}

std::string toDisplayUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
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
  return out;
}

std::u16string fromUtf8(const std::string& text) {
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    size_t extra = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 9;
    if (extra == 9 || i + extra >= n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (extra > 0) c &= (0x3F >> extra);
    bool ok = true;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace filespanel::standin
