#include "foundation/text_utils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/log_sink.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"StringUtils";
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64MaxCount = 536870912;  // four times the count must fit in an int32
constexpr size_t kBase64GroupsPerLine = 19;    // 76 characters

// Strict conversions in one pass over an output sized once. The ASCII run at the start, all of a
// text in the usual case of the XML the system exchanges, is copied many units at a time;
// the rest is validated as it is converted, and the first invalid sequence fails the whole
// conversion. Both stop at the first NUL.

#if !defined(__SSE2__)
constexpr uint64_t kUnitHighBits = 0xFF80FF80FF80FF80ULL;  // set in any 16-bit unit above ASCII
// The ones and tops masks find a zero lane: subtracting one from each lane sets the top bit of a
// lane that was zero.
constexpr uint64_t kUnitOnes = 0x0001000100010001ULL;
constexpr uint64_t kUnitTops = 0x8000800080008000ULL;
constexpr uint64_t kByteTops = 0x8080808080808080ULL;
constexpr uint64_t kByteOnes = 0x0101010101010101ULL;
#endif

// Copies the units before the first one that is NUL or above ASCII, narrowed; returns how many.
// Eight units at a time with SSE2 (every x86-64 has it), else four at a time in a machine word.
size_t narrowAsciiRun(const char16_t* in, size_t size, char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i highBits = _mm_set1_epi16(static_cast<int16_t>(0xFF80));
  for (; i + 8 <= size; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // Marks units that are NUL or have a bit above the low seven. Comparing zero with itself gives
    // all ones, and the XOR with it turns "high bits are clear" into "high bits are set".
    const __m128i stop =
        _mm_or_si128(_mm_cmpeq_epi16(units, zero),
                     _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(units, highBits), zero),
                                   _mm_cmpeq_epi16(zero, zero)));
    if (_mm_movemask_epi8(stop) != 0) break;
    // The pack saturates, but units below 0x80 pass unchanged. Only the low eight bytes are
    // stored, as the upper half repeats them.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
  }
#else
  for (; i + 4 <= size; i += 4) {
    uint64_t word;
    std::memcpy(&word, in + i, sizeof word);
    // With every unit ASCII, a unit is zero exactly when the subtraction borrows into its top bit.
    if ((word & kUnitHighBits) != 0 || ((word - kUnitOnes) & ~word & kUnitTops) != 0) break;
    for (size_t k = 0; k < 4; ++k) out[i + k] = static_cast<char>(in[i + k]);
  }
#endif
  for (; i < size && in[i] != 0 && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
  return i;
}

// The same from UTF-8 to UTF-16.
size_t widenAsciiRun(const char* in, size_t size, char16_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // The top bit of a byte above ASCII, or the byte that is NUL.
    if (_mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, zero))) != 0) break;
    // Interleaving with zero bytes puts a zero above each character byte, which makes it a
    // little-endian 16-bit unit.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#else
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, in + i, sizeof word);
    if ((word & kByteTops) != 0 || ((word - kByteOnes) & ~word & kByteTops) != 0) break;
    for (size_t k = 0; k < 8; ++k) out[i + k] = static_cast<char16_t>(in[i + k]);
  }
#endif
  for (; i < size && in[i] != 0 && static_cast<unsigned char>(in[i]) < 0x80; ++i) {
    out[i] = static_cast<char16_t>(in[i]);
  }
  return i;
}

}  // namespace

// The aligned loads read past the NUL, up to the end of its 16-byte block: never across a page, so
// they cannot fault, but the sanitizers would take the bytes after the text for a bad read.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((no_sanitize("address", "thread")))
#endif
size_t
textLength(const char16_t* text) {
  const char16_t* at = text;
#if defined(__SSE2__)
  // Unit by unit up to a block boundary (for ever, at an odd address: that text ends at its NUL).
  for (; reinterpret_cast<uintptr_t>(at) % 16 != 0; ++at) {
    if (*at == 0) return static_cast<size_t>(at - text);
  }
  const __m128i zero = _mm_setzero_si128();
  for (;; at += 8) {
    const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    const int nul = _mm_movemask_epi8(_mm_cmpeq_epi16(units, zero));
    if (nul != 0) return static_cast<size_t>(at - text) + __builtin_ctz(nul) / 2;
  }
#else
  while (*at != 0) ++at;
  return static_cast<size_t>(at - text);
#endif
}

namespace {

bool isSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The UTF-8 size of a valid text; for an invalid one the conversion stops before writing past it.
size_t utf8Size(const char16_t* in, size_t size) {
  size_t bytes = size;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t unit = in[i];
    bytes += (unit >= 0x80 ? 1 : 0) + (unit >= 0x800 && !isSurrogate(unit) ? 1 : 0);
  }
  return bytes;
}

bool utf16ToUtf8(const char16_t* in, size_t size, std::string& out) {
  out.resize(size);  // enough when the text is ASCII
  const size_t ascii = narrowAsciiRun(in, size, out.data());
  // The size test must come first: when the whole text was copied there is no unit at `ascii` to
  // read.
  if (ascii == size || in[ascii] == 0) {
    out.resize(ascii);
    return true;
  }
  in += ascii;
  const char16_t* nul = std::char_traits<char16_t>::find(in, size - ascii, u'\0');
  size = nul != nullptr ? static_cast<size_t>(nul - in) : size - ascii;
  // The size is exact for a valid text, so no resize follows the loop. The ASCII bytes already
  // written survive this one.
  out.resize(ascii + utf8Size(in, size));
  char* o = out.data() + ascii;
  for (size_t i = 0; i < size; ++i) {
    uint32_t c = in[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (!isSurrogate(c)) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // A low surrogate without a high one before it, or a high one at the end of the text, is
      // invalid.
      if (c > 0xDBFF || i + 1 >= size) return false;
      const uint32_t low = in[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as
      // F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

bool utf8ToUtf16(const char* data, size_t size, std::u16string& out) {
  // No sequence gives more units than it has bytes.
  out.resize(size);
  const size_t ascii = widenAsciiRun(data, size, out.data());
  if (ascii == size || data[ascii] == '\0') {
    out.resize(ascii);
    return true;
  }
  const void* nul = std::memchr(data + ascii, '\0', size - ascii);
  // `size` now ends at the NUL, so a sequence cut short by it is refused as truncated.
  if (nul != nullptr) size = static_cast<size_t>(static_cast<const char*>(nul) - data);
  char16_t* o = out.data() + ascii;
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  for (size_t i = ascii; i < size;) {
    uint32_t c = in[i];
    if (c < 0x80) {
      *o++ = static_cast<char16_t>(c);
      ++i;
      continue;
    }
    size_t extra;
    // The smallest value that needs this many bytes. It refuses overlong forms: C0 80 decodes to
    // 0, below 0x80.
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, c &= 0x07;
    } else {
      // A continuation byte in first place, or a lead byte from F8 up.
      return false;
    }
    if (i + extra >= size) return false;  // truncated sequence
    for (size_t k = 1; k <= extra; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = (c << 6) | (in[i + k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || isSurrogate(c)) return false;
    i += extra + 1;
    if (c >= 0x10000) {
      // Leaves twenty bits: the upper ten go to the high surrogate, the lower ten to the low one.
      c -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(c);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

// The value of a hexadecimal digit, or -1 for any other character.
int hexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The digits after the "0x" prefix, up to the first non-digit; none, or more than fit, give 0.
int64_t hexToInt64(const std::u16string& text) {
  uint64_t value = 0;
  size_t i = 2;
  for (; i < text.size(); ++i) {
    const int digit = hexDigitValue(text[i]);
    if (digit < 0) break;
    // Tested before the shift, which would push set bits out at the top.
    if (value > (std::numeric_limits<uint64_t>::max() >> 4)) return 0;  // overflow: malformed
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  if (i == 2) return 0;
  // A value with the top bit set does not become negative: "0x8000000000000000" gives 0.
  if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
  return static_cast<int64_t>(value);
}

// Leading blanks, an optional sign, then digits up to the first non-digit, saturating at the
// limits of int64_t.
int64_t decimalToInt64(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  uint64_t value = 0;
  // The negative range reaches one further, so the magnitude limit is 2^63 with a minus sign and
  // 2^63 - 1 without.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool saturated = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    uint64_t digit = text[i] - u'0';
    // Asks whether value * 10 + digit would pass the limit without computing it. For the positive
    // limit, 922337203685477580 may still take a 7, since (limit - 7) / 10 equals it, but an 8
    // saturates.
    if (saturated || value > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 + digit;
  }
  if (saturated) value = limit;
  // Negated while unsigned, because the magnitude 2^63 has no positive int64_t form.
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

}  // namespace

bool NativeToUTF8(const char16_t* input, size_t size, std::string& output, LogFn logger) {
  // The result is built here and moved out at the end, so a failure halfway leaves `output` as it
  // was.
  std::string converted;
  try {
    if (!utf16ToUtf8(input, size, converted)) {
      logUtilityTo(logger, kLogWarning, kTag,
                   u"Failed to convert WideCharToMultiByte. ErrorCode::%d", EILSEQ);
      return false;
    }
  } catch (const std::bad_alloc&) {
    logUtilityTo(logger, kLogWarning, kTag,
                 u"Error allocating memory while converting Native string to UTF8 string");
    return false;
  }
  output = std::move(converted);
  return true;
}

bool UTF8ToNative(const char* input, size_t size, std::u16string& output, LogFn logger) {
  std::u16string converted;
  try {
    if (!utf8ToUtf16(input, size, converted)) {
      logUtilityTo(logger, kLogWarning, kTag,
                   u"Failed to convert MultiByteToWideChar. ErrorCode::%d", EILSEQ);
      return false;
    }
  } catch (const std::bad_alloc&) {
    logUtilityTo(logger, kLogWarning, kTag,
                 u"Error allocating memory while converting UTF8 string to Native string");
    return false;
  }
  output = std::move(converted);
  return true;
}

bool NativeToUTF8(const std::u16string& input, std::string& output, LogFn logger) {
  return NativeToUTF8(input.data(), input.size(), output, logger);
}

bool UTF8ToNative(const std::string& input, std::u16string& output, LogFn logger) {
  return UTF8ToNative(input.data(), input.size(), output, logger);
}

// The empty result of a failed conversion looks the same as that of an empty input; use the form
// that returns bool to tell them apart.
std::string NativeToUTF8(const std::u16string& input) {
  std::string out;
  NativeToUTF8(input, out, nullptr);
  return out;
}

std::u16string UTF8ToNative(const std::string& input) {
  std::u16string out;
  UTF8ToNative(input, out, nullptr);
  return out;
}

bool utilEncodeDataInBase64(const unsigned char* data, size_t count, std::string& output) {
  if (data == nullptr || count == 0) {
    logUtility(kLogWarning, kTag, u"Invalid arguments to utilEncodeDataInBase64");
    return false;
  }
  if (count >= kBase64MaxCount) {
    logUtility(kLogWarning, kTag, u"Failed in base64 encoding in utilEncodeDataInBase64");
    return false;
  }
  size_t required = count * 4 / 3 + count % 3;
  if ((required % 76) % 4 != 0) required += 4 - (required % 76) % 4;
  required += 2 * (required / 76 + 1);

  // The exact length (lines of 19 groups) is known first, so the groups are written in place
  // instead of appended unit by unit: the whole cloud payload is encoded at every broadcast of
  // the active cloud.
  const size_t groups = (count + 2) / 3;
  const size_t length = 4 * groups + 2 * ((groups - 1) / kBase64GroupsPerLine);
  if (length > required) {
    logUtility(kLogWarning, kTag, u"Failed in base64 encoding in utilEncodeDataInBase64");
    return false;
  }
  const size_t start = output.size();
  try {
    output.resize(start + length);
  } catch (const std::bad_alloc&) {
    logUtility(kLogWarning, kTag, u"Failed in memory allocation in utilEncodeDataInBase64");
    return false;
  }
  char* out = output.data() + start;
  const auto putGroup = [&out](uint32_t v, int padding) {
    out[0] = kBase64Alphabet[(v >> 18) & 0x3F];
    out[1] = kBase64Alphabet[(v >> 12) & 0x3F];
    out[2] = padding > 1 ? '=' : kBase64Alphabet[(v >> 6) & 0x3F];
    out[3] = padding > 0 ? '=' : kBase64Alphabet[v & 0x3F];
    out += 4;
  };
  size_t inLine = 0;
  for (size_t g = 0; g < groups; ++g) {
    if (inLine == kBase64GroupsPerLine) {
      *out++ = '\r';
      *out++ = '\n';
      inLine = 0;
    }
    ++inLine;
    const size_t at = 3 * g;
    const size_t left = count - at;
    uint32_t v = uint32_t{data[at]} << 16;
    if (left > 1) v |= uint32_t{data[at + 1]} << 8;
    if (left > 2) v |= uint32_t{data[at + 2]};
    putGroup(v, left >= 3 ? 0 : static_cast<int>(3 - left));
  }
  return true;
}

std::u16string IntToString(int32_t value) { return Int64ToString(value); }

std::u16string Int64ToString(int64_t value) {
  // Written backwards into a buffer that holds the longest one, then copied once.
  char16_t digits[20];
  char16_t* first = digits + 20;
  // Subtracting as unsigned also gives the right magnitude for the lowest value, where a signed
  // negation would overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Runs at least once, so zero prints as "0".
  do {
    *--first = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) *--first = u'-';
  return std::u16string(first, digits + 20);
}

int64_t StringToInt64(const std::u16string& text) {
  // The prefix counts only at the very start: " 0x10" and "-0x10" go to the decimal parser, which
  // stops at the "x" and gives 0.
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    return hexToInt64(text);
  }
  return decimalToInt64(text);
}

std::u16string ByteToHex(uint8_t byte) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  return std::u16string{kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// Works in place, and `text` changes only on success. The escapes are those of the UTF-8 bytes, so
// U+00E9 becomes "%C3%A9" and a space "%20".
bool UrlEncode(std::u16string& text) {
  if (text.empty()) return false;
  std::string utf8;
  if (!NativeToUTF8(text, utf8, nullptr)) return false;
  std::u16string encoded;
  for (unsigned char c : utf8) {
    bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                c == '~' || c == '-' || c == '_' || c == '.';
    if (keep) {
      encoded.push_back(static_cast<char16_t>(c));
    } else {
      encoded.push_back(u'%');
      encoded += ByteToHex(c);
    }
  }
  text = std::move(encoded);
  return true;
}

void ReplaceAll(std::u16string& text, std::u16string_view search, std::u16string_view replacement) {
  // An empty search matches at every position, so the loop below might never end.
  if (search.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(search, pos)) != std::u16string::npos) {
    text.replace(pos, search.size(), replacement);
    // Steps over the inserted text, so replacing "a" with "aa" ends instead of matching its own
    // output.
    pos += replacement.size();
  }
}

// With "," as delimiter, "a,,b," gives "a", "", "b" and "". An empty delimiter gives the whole
// text as one piece.
size_t SplitString(const std::u16string& text, const std::u16string& delimiter,
                   std::vector<std::u16string>& pieces) {
  pieces.clear();
  if (text.empty()) return 0;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return 1;
  }
  size_t start = 0;
  size_t hit;
  while ((hit = text.find(delimiter, start)) != std::u16string::npos) {
    pieces.push_back(text.substr(start, hit - start));
    start = hit + delimiter.size();
  }
  pieces.push_back(text.substr(start));
  return pieces.size();
}

std::u16string ToUpperCase(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

// A piece without leading digits counts as 0, so "1.x" gives 1 and 0; an empty version gives no
// numbers.
std::vector<int64_t> ParseVersion(const std::u16string& version) {
  std::vector<std::u16string> pieces;
  SplitString(version, u".", pieces);
  std::vector<int64_t> numbers;
  numbers.reserve(pieces.size());
  for (const auto& piece : pieces) numbers.push_back(StringToInt64(piece));
  return numbers;
}

// Pieces compare as numbers, not as text: for "1.9" and "1.10" the result is 1, as 9 is below 10.
// Missing pieces do not count as zero, so "1.0" ranks above "1" and gives -1.
int CompareVersions(const std::u16string& a, const std::u16string& b) {
  std::vector<int64_t> va = ParseVersion(a);
  std::vector<int64_t> vb = ParseVersion(b);
  size_t common = va.size() < vb.size() ? va.size() : vb.size();
  for (size_t i = 0; i < common; ++i) {
    if (va[i] < vb[i]) return 1;
    if (va[i] > vb[i]) return -1;
  }
  if (va.size() == vb.size()) return 0;
  return va.size() < vb.size() ? 1 : -1;
}

}  // namespace filespanel
