// Small XML helpers for the live host's applets: reading a payload, building a reply document.
// The plug-in's payloads are UTF-16; pugixml works in UTF-8, converted here.
#pragma once

#include <pugixml.hpp>
#include <string>

namespace filespanel::livehost {

// Parses a UTF-16 payload; false when it is not well-formed XML.
bool parseXml(const std::u16string& text, pugi::xml_document& doc);
// The text of the first node an XPath query selects, empty when none.
std::u16string textAt(const pugi::xml_node& node, const char* query);
// The document (or node) as UTF-16 markup, without a declaration or indentation.
std::u16string markup(const pugi::xml_node& node);
// The payload with the text of every element named `element` replaced by "(hidden)"; empty
// when it is not XML.
std::u16string withoutElementTexts(const std::u16string& payload, const char* element);
// `text` written as XML character data.
std::u16string escapeXml(const std::u16string& text);

}  // namespace filespanel::livehost
