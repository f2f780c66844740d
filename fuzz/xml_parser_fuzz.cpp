// Feeds arbitrary bytes to the XML layer as a peer's payload would arrive: as UTF-16 and as UTF-8,
// then runs the queries and builders a handler would run on it, and checks that the shortcuts
// (plain paths walked, queries answered together, payloads written as text) agree with the long
// way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "foundation/xml_parser.h"

using filespanel::MarkupWriter;
using filespanel::PayloadBuilder;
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
    // Plain paths are walked; in parentheses the XPath engine answers: both must agree.
    XMLNode top;
    const std::u16string rootName = parser.getRootNode(top) ? XMLParser::nameOf(top) : u"x";
    const std::u16string plain[] = {u"//message/status", u"/" + rootName, u"//" + rootName + u"/a",
                                    u"/" + rootName + u"/message/status"};
    std::u16string together[4];
    XMLParser::XQueryValue asked[4];
    for (int i = 0; i < 4; ++i) {
      std::u16string walked, evaluated;
      const bool found = parser.stringValueForXQuery(plain[i], walked);
      if (found != parser.stringValueForXQuery(u"(" + plain[i] + u")", evaluated) ||
          walked != evaluated) {
        __builtin_trap();
      }
      asked[i] = {plain[i], &together[i]};
    }
    parser.stringValuesForXQueries(asked);
    for (int i = 0; i < 4; ++i) {
      std::u16string alone;
      if (asked[i].found != parser.stringValueForXQuery(plain[i], alone) || together[i] != alone) {
        __builtin_trap();
      }
    }
    // What the writer writes is what the builder serializes, for any text.
    PayloadBuilder built(u"data");
    built.add(u"text", value);
    MarkupWriter written(u"data");
    written.add(u"text", value);
    if (built.finish() != written.finish()) __builtin_trap();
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
