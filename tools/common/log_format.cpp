/*
 * Expands a small set of printf directives into UTF-16 text and converts between UTF-16 and UTF-8.
 * Both converters share one loop that decodes a code point from one encoding and appends it in the
 * other, so they differ only in their types.
 */
#include "log_format.h"

#include <cstdint>

#include "foundation/utf_codec.h"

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
    // A lone "%" at the end stops the loop here, before ++p can step past the terminator.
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
        // The test comes last so that 0 still gives "0"; 0x1f puts "f" down, then "1" before it.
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
      // An unknown directive is copied as it stands and takes no argument, so "%5d" prints as
      // "%5d".
      default:
        line.push_back(u'%');
        line.push_back(spec);
    }
  }
  return line;
}

namespace {

// Lenient: an invalid unit or sequence becomes U+FFFD and reading goes on after it.
template <typename In, typename Out>
Out convertLeniently(const In& in) {
  Out out;
  for (size_t i = 0; i < in.size();) {
    uint32_t c;
    if (!utf::readCodePoint(in, i, c)) {
      c = 0xFFFD;
      ++i;
    }
    utf::appendCodePoint(c, out);
  }
  return out;
}

}  // namespace

std::string toDisplayUtf8(const std::u16string& text) {
  return convertLeniently<std::u16string, std::string>(text);
}

std::u16string fromUtf8(const std::string& text) {
  return convertLeniently<std::string, std::u16string>(text);
}

}  // namespace filespanel::standin
