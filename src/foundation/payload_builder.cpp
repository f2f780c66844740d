/*
 * Builds an XML document through the parser, with one success flag shared by all steps. The first
 * failure clears the flag, later steps then do nothing, and finish() returns an empty text, so
 * callers can chain steps and check just the end result.
 */
#include "foundation/payload_builder.h"

namespace filespanel {

PayloadBuilder::PayloadBuilder(const std::u16string& rootName) {
  ok_ = parser_.initWithXMLString(u"<" + rootName + u"/>") && parser_.getRootNode(root_);
}

XMLNode PayloadBuilder::add(const XMLNode& parent, const std::u16string& name,
                            const std::u16string& text) {
  XMLNode created;
  if (ok_ && !parser_.addChildToNode(name, text, parent, created)) ok_ = false;
  // After a failure the caller gets an empty node, which may be passed on as a parent because the
  // cleared flag stops the parser call.
  return ok_ ? created : XMLNode();
}

XMLNode PayloadBuilder::addFlag(const XMLNode& parent, const std::u16string& name, bool value) {
  return add(parent, name, value ? u"true" : u"false");
}

void PayloadBuilder::addAttribute(const XMLNode& element, const std::u16string& name,
                                  const std::u16string& value) {
  if (ok_ && !parser_.addAttributeToNode(element, name, value)) ok_ = false;
}

const char16_t* PayloadBuilder::word(int value, std::initializer_list<const char16_t*> words,
                                     const char16_t* otherwise) {
  // The negative test comes first, as the cast would turn -1 into a huge index. With two words, 1
  // picks the second and 2 gives the fallback, as does a null entry.
  if (value < 0 || static_cast<size_t>(value) >= words.size()) return otherwise;
  const char16_t* chosen = words.begin()[value];
  return chosen ? chosen : otherwise;
}

std::u16string PayloadBuilder::finish() {
  std::u16string markup;
  if (!ok_ || !parser_.getXMLString(markup)) return std::u16string();
  return markup;
}

}  // namespace filespanel
