// PayloadBuilder: builds one outgoing XML payload from a one-element document such as
// "<StatusBar/>", one child element per field, and serializes it.
//
// The first step that fails (the root cannot be loaded, a name is refused, a text is not valid
// UTF-16) marks the builder failed; every later step is skipped and the payload is the empty text,
// so a half-built document never leaves the system. The parser logs its own complaint. A builder
// belongs to one thread.
#pragma once

#include <initializer_list>
#include <string>

#include "foundation/xml_parser.h"

namespace filespanel {

class PayloadBuilder {
 public:
  explicit PayloadBuilder(const std::u16string& rootName);

  bool ok() const { return ok_; }
  const XMLNode& root() const { return root_; }

  // Appends an element with `text` as the last child of `parent`; a null node once failed.
  XMLNode add(const XMLNode& parent, const std::u16string& name, const std::u16string& text);
  XMLNode add(const std::u16string& name, const std::u16string& text) {
    return add(root_, name, text);
  }
  // Booleans travel as "true" or "false".
  XMLNode addFlag(const XMLNode& parent, const std::u16string& name, bool value);
  XMLNode addFlag(const std::u16string& name, bool value) { return addFlag(root_, name, value); }
  void addAttribute(const XMLNode& element, const std::u16string& name,
                    const std::u16string& value);

  // The serialized document, or the empty text when any step failed.
  std::u16string finish();

  // The word an enumeration value travels as: `words[value]`, or `otherwise` when the value is
  // out of range or its slot is null.
  static const char16_t* word(int value, std::initializer_list<const char16_t*> words,
                              const char16_t* otherwise);

 private:
  XMLParser parser_;
  XMLNode root_;
  bool ok_ = false;
};

}  // namespace filespanel
