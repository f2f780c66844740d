/*
 * Converts between the applets' UTF-16 payloads and pugixml's UTF-8 trees. Reading goes through
 * parseXml and then textAt; writing goes through markup, which withoutElementTexts and escapeXml
 * also use for their results.
 */
#include "xml_text.h"

#include <sstream>

#include "log_format.h"

namespace filespanel::livehost {

using standin::fromUtf8;
using standin::toDisplayUtf8;

bool parseXml(const std::u16string& text, pugi::xml_document& doc) {
  const std::string utf8 = toDisplayUtf8(text);
  return static_cast<bool>(doc.load_buffer(utf8.data(), utf8.size()));
}

std::u16string textAt(const pugi::xml_node& node, const char* query) {
  // A malformed query makes pugixml throw; it then counts as no match. Elements and attributes are
  // separate kinds of XPath result, so both are tried.
  try {
    const pugi::xpath_node found = node.select_node(query);
    if (found.node()) return fromUtf8(found.node().text().get());
    if (found.attribute()) return fromUtf8(found.attribute().value());
  } catch (const pugi::xpath_exception&) {
  }
  return u"";
}

std::u16string markup(const pugi::xml_node& node) {
  std::ostringstream out;
  if (node.type() == pugi::node_document) {
    node.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  } else {
    node.print(out, "", pugi::format_raw);
  }
  return fromUtf8(out.str());
}

std::u16string withoutElementTexts(const std::u16string& payload, const char* element) {
  pugi::xml_document doc;
  if (!parseXml(payload, doc)) return u"";
  const std::string query = std::string("//") + element;
  for (const pugi::xpath_node& found : doc.select_nodes(query.c_str())) {
    pugi::xml_node node = found.node();
    // Empty elements stay empty, so the result still shows that there was no text.
    if (node.text().get()[0] != '\0') node.text().set("(hidden)");
  }
  return markup(doc);
}

std::u16string escapeXml(const std::u16string& text) {
  pugi::xml_document doc;
  // A lone text node lets pugixml do the escaping: "a<b" comes out as "a&lt;b".
  doc.append_child(pugi::node_pcdata).set_value(toDisplayUtf8(text).c_str());
  return markup(doc);
}

}  // namespace filespanel::livehost
