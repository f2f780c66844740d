// Feeds arbitrary bytes to the XML layer as a peer's payload would arrive: as UTF-16 and as UTF-8,
// then runs the queries and builders a handler would run on it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/xml_parser.h"

using filespanel::XMLNode;
using filespanel::XMLParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string wide(reinterpret_cast<const char16_t*>(data), size / 2);
  std::string narrow(reinterpret_cast<const char*>(data), size);
  for (int form = 0; form < 2; ++form) {
    XMLParser parser;
    bool loaded = form == 0 ? parser.initWithXMLString(wide) : parser.initWithUTF8XMLString(narrow);
    if (!loaded) continue;
    std::u16string value, markup;
    parser.stringValueForXQuery(u"//message/status", value);
    long count = 0;
    auto list = parser.getNodeListForXQuery(u"//*", count);
    for (long i = 0; i < count && i < 64; ++i) {
      XMLNode node = parser.getNodeAtIndexFromNodeList(list, i);
      parser.getMapFromNode(node);
      parser.getAttrsMapOfNode(node);
      parser.getNodeXMLString(node, markup);
    }
    XMLNode root;
    if (parser.getRootNode(root)) {
      parser.addChildToNode(u"added", value, root);
      parser.addAttributeToNode(root, u"attr", value);
    }
    parser.getXMLString(markup);
    XMLParser reread;
    if (!reread.initWithXMLString(markup)) __builtin_trap();  // what we write must read back
  }
  return 0;
}
