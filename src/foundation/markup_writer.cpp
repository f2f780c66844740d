#include "foundation/markup_writer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>

#include "foundation/log_sink.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"

namespace filespanel {
namespace {

// The line the parser logs when it cannot append an element.
void logRefusedElement() {
  logUtility(kLogWarning, u"XMLParser", u"Caught exception in ... addChildToNode error:%d", errno);
}

// Per ASCII unit: 1 when it may start an element name, 2 when it may follow in one; the same
// units isXmlElementName takes below 0x80.
constexpr std::array<unsigned char, 128> kAsciiNameUnits = [] {
  std::array<unsigned char, 128> units{};
  for (int c = 0; c < 128; ++c) {
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    const bool follow = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    units[c] = static_cast<unsigned char>((start ? 1 : 0) | (follow ? 2 : 0));
  }
  return units;
}();

// The names written are fixed ASCII words: one look per unit answers both of the parser's checks
// for them (an accepted name, valid UTF-16). False sends a name to the full checks.
bool isAsciiElementName(std::u16string_view name) {
  if (name.empty() || name[0] >= 128 || (kAsciiNameUnits[name[0]] & 1) == 0) return false;
  for (char16_t c : name) {
    if (c >= 128 || (kAsciiNameUnits[c] & 2) == 0) return false;
  }
  return true;
}

bool isValidUtf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
      return false;
    }
    ++i;
  }
  return true;
}

// How many units from the start need no look of their own: none is a control, a NUL, one of the
// four characters ever escaped or a surrogate. Eight at a time with SSE2, so the long texts of the
// cloud lists (addresses, ids, names) pass in a few steps; without it, none.
size_t plainRun(std::u16string_view text) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i lastControl = _mm_set1_epi16(0x1F);
  const __m128i surrogateBits = _mm_set1_epi16(static_cast<int16_t>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<int16_t>(0xD800));
  const __m128i amp = _mm_set1_epi16(u'&');
  const __m128i lt = _mm_set1_epi16(u'<');
  const __m128i gt = _mm_set1_epi16(u'>');
  const __m128i quote = _mm_set1_epi16(u'"');
  for (; i + 8 <= text.size(); i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // A control or NUL saturates to zero; a surrogate is 0xD800 to 0xDFFF.
    const __m128i low =
        _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, lastControl), zero),
                     _mm_cmpeq_epi16(_mm_and_si128(units, surrogateBits), surrogate));
    const __m128i marks =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, amp), _mm_cmpeq_epi16(units, lt)),
                     _mm_or_si128(_mm_cmpeq_epi16(units, gt), _mm_cmpeq_epi16(units, quote)));
    if (_mm_movemask_epi8(_mm_or_si128(low, marks)) != 0) break;
  }
#endif
  return i;
}

}  // namespace

MarkupWriter::MarkupWriter(std::u16string_view root) {
  if (!isAsciiElementName(root) && !isXmlElementName(root)) {
    ok_ = false;
    return;
  }
  out_.reserve(256);
  out_.push_back(u'<');
  open_.emplace_back(out_.size(), root.size());
  out_.append(root);
  startTagOpen_ = true;
}

bool MarkupWriter::acceptName(std::u16string_view name) {
  if (!ok_) return false;
  if (isAsciiElementName(name)) return true;
  if (!isXmlElementName(name)) {
    refuse(u"");
  } else if (!isValidUtf16(name)) {
    refuse(name);
  }
  return ok_;
}

void MarkupWriter::endStartTag() {
  if (startTagOpen_) out_.push_back(u'>');
  startTagOpen_ = false;
}

bool MarkupWriter::appendEscaped(std::u16string_view text, bool inAttribute) {
  size_t plain = 0;  // the start of the run not yet copied
  size_t i = plainRun(text);
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c > u'>') {
      if (c < 0xD800 || c > 0xDFFF) continue;
      // A surrogate: only a high one followed by a low one is valid UTF-16.
      if (c > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
      continue;
    }
    if (c == u'\0') break;  // a text ends at its first NUL
    // In a value the serializer writes every control character as a reference and keeps ">";
    // in character data it keeps tabs and line ends and escapes ">".
    const bool special =
        c == u'&' || c == u'<' ||
        (inAttribute ? c == u'"' || c < 0x20
                     : c == u'>' || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'));
    if (!special) continue;
    out_.append(text.substr(plain, i - plain));
    plain = i + 1;
    if (c == u'&') {
      out_.append(u"&amp;");
    } else if (c == u'<') {
      out_.append(u"&lt;");
    } else if (c == u'>') {
      out_.append(u"&gt;");
    } else if (c == u'"') {
      out_.append(u"&quot;");
    } else {
      // Other control characters as a two-digit decimal reference, as the serializer writes them.
      const char16_t reference[] = {u'&', u'#', static_cast<char16_t>(u'0' + c / 10),
                                    static_cast<char16_t>(u'0' + c % 10), u';'};
      out_.append(reference, 5);
    }
    i += plainRun(text.substr(plain));
  }
  out_.append(text.substr(plain, i - plain));
  return true;
}

MarkupWriter& MarkupWriter::open(std::u16string_view name) {
  if (!acceptName(name)) return *this;
  endStartTag();
  out_.push_back(u'<');
  open_.emplace_back(out_.size(), name.size());
  out_.append(name);
  startTagOpen_ = true;
  return *this;
}

MarkupWriter& MarkupWriter::close() {
  if (ok_ && open_.size() > 1) closeInnermost();  // the root closes in finish()
  return *this;
}

void MarkupWriter::closeInnermost() {
  const auto [at, length] = open_.back();
  open_.pop_back();
  if (startTagOpen_) {
    out_.append(u"/>");
    startTagOpen_ = false;
    return;
  }
  out_.append(u"</");
  out_.append(out_, at, length);
  out_.push_back(u'>');
}

MarkupWriter& MarkupWriter::add(std::u16string_view name, std::u16string_view text) {
  if (!ok_) return *this;
  // Checked in the parser's order: the name, then the text (while it is written), then the
  // name's own conversion.
  const bool ascii = isAsciiElementName(name);
  if (!ascii && !isXmlElementName(name)) return refuse(u"");
  endStartTag();
  out_.push_back(u'<');
  out_.append(name);
  out_.push_back(u'>');
  const size_t content = out_.size();
  if (!appendEscaped(text)) return refuse(text);
  if (!ascii && !isValidUtf16(name)) return refuse(name);
  if (out_.size() == content) {
    out_.back() = u'/';  // no text: "<name/>"
    out_.push_back(u'>');
    return *this;
  }
  out_.append(u"</");
  out_.append(name);
  out_.push_back(u'>');
  return *this;
}

MarkupWriter& MarkupWriter::attribute(std::u16string_view name, std::u16string_view value) {
  if (!ok_) return *this;
  // Checked in the parser's order: the value's conversion, then the name, then its conversion.
  out_.push_back(u' ');
  out_.append(name);
  out_.append(u"=\"");
  if (!appendEscaped(value, true)) return refuseAttribute(value, false);
  const bool ascii = isAsciiElementName(name);
  if (!startTagOpen_ || (!ascii && !isXmlElementName(name))) return refuseAttribute(u"", true);
  if (!ascii && !isValidUtf16(name)) return refuseAttribute(name, false);
  out_.push_back(u'"');
  return *this;
}

MarkupWriter& MarkupWriter::refuseAttribute(std::u16string_view invalid, bool nameRefused) {
  if (nameRefused) {
    logUtility(kLogError, u"XMLParser", u"Failed to add Attribute to XML error :%d", EINVAL);
  } else {
    std::string ignored;
    NativeToUTF8(std::u16string(invalid), ignored, nullptr);  // logs the conversion failure
    logUtility(kLogError, u"XMLParser", u"Error Occured. com error:%x system error:%d\n", 0u,
               errno);
  }
  ok_ = false;
  return *this;
}

MarkupWriter& MarkupWriter::refuse(std::u16string_view invalid) {
  if (!invalid.empty()) {
    std::string ignored;
    NativeToUTF8(std::u16string(invalid), ignored, nullptr);  // logs the conversion failure
  }
  logRefusedElement();
  ok_ = false;
  return *this;
}

std::u16string MarkupWriter::finish() {
  if (!ok_) return std::u16string();
  while (!open_.empty()) closeInnermost();
  return std::move(out_);
}

}  // namespace filespanel
