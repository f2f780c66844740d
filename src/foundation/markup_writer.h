// MarkupWriter: writes one small outgoing XML payload straight as text, element after element,
// for the fixed payloads sent on every status (the tray icon, the view document, the pin, the
// status bar). It gives byte for byte what PayloadBuilder gives for the same steps, without a
// document: texts are escaped as the XML library's serializer escapes character data, an empty
// element is written "<name/>", and there is no XML declaration.
//
// It fails as PayloadBuilder fails: the first element name that is refused or text that is not
// valid UTF-16 logs the lines the parser logs, every later step is skipped and the payload is the
// empty text. A text ends at its first NUL, as every conversion does. A writer belongs to one
// thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filespanel {

class MarkupWriter {
 public:
  // `root` is the name of the document element, a fixed name.
  explicit MarkupWriter(std::u16string_view root);

  bool ok() const { return ok_; }
  // Opens a child element of the innermost open element; close() ends it.
  MarkupWriter& open(std::u16string_view name);
  MarkupWriter& close();
  // A child element holding `text`, of the innermost open element.
  MarkupWriter& add(std::u16string_view name, std::u16string_view text);
  // An attribute of the innermost open element, given before its first child and each name once
  // (the builder would replace a repeated one); its value is escaped as the serializer escapes
  // attribute values. Given after a child, it fails the writer.
  MarkupWriter& attribute(std::u16string_view name, std::u16string_view value);
  // The names are literals nearly everywhere: their length is known when compiling, where a view
  // made from a pointer would count its units again on every call.
  template <size_t N>
  MarkupWriter& open(const char16_t (&name)[N]) {
    return open(std::u16string_view(name, N - 1));
  }
  template <size_t N>
  MarkupWriter& add(const char16_t (&name)[N], std::u16string_view text) {
    return add(std::u16string_view(name, N - 1), text);
  }
  // Booleans travel as "true" or "false".
  MarkupWriter& addFlag(std::u16string_view name, bool value) {
    return add(name, value ? u"true" : u"false");
  }

  // The document with every open element closed, or the empty text when any step failed.
  std::u16string finish();

 private:
  // False (and the writer failed) when the name is refused or is not valid UTF-16.
  bool acceptName(std::u16string_view name);
  // Logs what the parser logs for a refused element (and, given the invalid text, its failed
  // conversion) and fails the writer.
  MarkupWriter& refuse(std::u16string_view invalid);
  void endStartTag();
  void closeInnermost();
  // Writes the text up to its first NUL, escaped as character data (or as an attribute value);
  // false when it is not valid UTF-16.
  bool appendEscaped(std::u16string_view text, bool inAttribute = false);
  // Logs what the parser logs for an attribute it refuses and fails the writer.
  MarkupWriter& refuseAttribute(std::u16string_view invalid, bool nameRefused);

  std::u16string out_;
  // Where each open element's name lies in out_, innermost last.
  std::vector<std::pair<size_t, size_t>> open_;
  bool startTagOpen_ = false;  // the innermost start tag still lacks its ">"
  bool ok_ = true;
};

}  // namespace filespanel
