#include "foundation/markup_writer.h"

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

std::u16string_view untilNul(std::u16string_view text) {
  const size_t nul = text.find(u'\0');
  return nul == std::u16string_view::npos ? text : text.substr(0, nul);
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

}  // namespace

MarkupWriter::MarkupWriter(std::u16string_view root) {
  if (!isXmlElementName(root)) {
    ok_ = false;
    return;
  }
  out_.reserve(256);
  out_.push_back(u'<');
  open_.emplace_back(out_.size(), root.size());
  out_.append(root);
  startTagOpen_ = true;
}

bool MarkupWriter::accept(std::u16string_view name, std::u16string_view text) {
  if (!ok_) return false;
  // In the parser's order: the name first, then the text, then the name's own conversion.
  bool valid = isXmlElementName(name);
  if (valid && !isValidUtf16(untilNul(text))) {
    std::string ignored;
    NativeToUTF8(std::u16string(text), ignored, nullptr);  // logs the conversion failure
    valid = false;
  }
  if (valid && !isValidUtf16(name)) {
    std::string ignored;
    NativeToUTF8(std::u16string(name), ignored, nullptr);
    valid = false;
  }
  if (!valid) {
    logRefusedElement();
    ok_ = false;
  }
  return ok_;
}

void MarkupWriter::endStartTag() {
  if (startTagOpen_) out_.push_back(u'>');
  startTagOpen_ = false;
}

void MarkupWriter::appendEscaped(std::u16string_view text) {
  size_t plain = 0;  // the start of the run not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool special =
        c == u'&' || c == u'<' || c == u'>' || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r');
    if (!special) continue;
    out_.append(text.substr(plain, i - plain));
    plain = i + 1;
    if (c == u'&') {
      out_.append(u"&amp;");
    } else if (c == u'<') {
      out_.append(u"&lt;");
    } else if (c == u'>') {
      out_.append(u"&gt;");
    } else {
      // Other control characters as a two-digit decimal reference, as the serializer writes them.
      const char16_t reference[] = {u'&', u'#', static_cast<char16_t>(u'0' + c / 10),
                                    static_cast<char16_t>(u'0' + c % 10), u';'};
      out_.append(reference, 5);
    }
  }
  out_.append(text.substr(plain));
}

MarkupWriter& MarkupWriter::open(std::u16string_view name) {
  if (!accept(name, u"")) return *this;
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
  if (!accept(name, text)) return *this;
  endStartTag();
  out_.push_back(u'<');
  out_.append(name);
  const std::u16string_view content = untilNul(text);
  if (content.empty()) {
    out_.append(u"/>");
    return *this;
  }
  out_.push_back(u'>');
  appendEscaped(content);
  out_.append(u"</");
  out_.append(name);
  out_.push_back(u'>');
  return *this;
}

std::u16string MarkupWriter::finish() {
  if (!ok_) return std::u16string();
  while (!open_.empty()) closeInnermost();
  return std::move(out_);
}

}  // namespace filespanel
