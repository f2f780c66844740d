// Test helpers: reads a payload with XMLParser into its elements in document order, so tests can
// compare element names, nesting, order and texts without depending on serialization details;
// and takes the one message a step sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/xml_parser.h"
#include "recording_host.h"

namespace filespanel::testing {

// One row per element: its path below the root ("ActionReceiverClientInfo/id") and its text
// (empty for an element with element children).
using Outline = std::vector<std::pair<std::u16string, std::u16string>>;

struct ParsedPayload {
  bool parsed = false;
  std::u16string rootName;
  Outline rows;
};

inline void outlineChildren(XMLParser& parser, const XMLNode& node, const std::u16string& prefix,
                            Outline& rows) {
  long count = 0;
  XMLNodeList children = parser.getChildNodesOfNode(node, count);
  for (long i = 0; i < count; ++i) {
    XMLNode child = parser.getNodeAtIndexFromNodeList(children, i);
    std::u16string name = XMLParser::nameOf(child);
    if (name.empty() || name[0] == u'#') continue;
    long grandChildren = 0;
    bool hasElements = false;
    XMLNodeList inner = parser.getChildNodesOfNode(child, grandChildren);
    for (long j = 0; j < grandChildren; ++j) {
      std::u16string innerName = XMLParser::nameOf(parser.getNodeAtIndexFromNodeList(inner, j));
      if (!innerName.empty() && innerName[0] != u'#') hasElements = true;
    }
    rows.emplace_back(prefix + name, hasElements ? u"" : XMLParser::textOf(child));
    if (hasElements) outlineChildren(parser, child, prefix + name + u"/", rows);
  }
}

inline ParsedPayload parsePayload(const std::u16string& markup) {
  ParsedPayload result;
  XMLParser parser;
  XMLNode root;
  if (!parser.initWithXMLString(markup) || !parser.getRootNode(root)) return result;
  result.parsed = true;
  result.rootName = XMLParser::nameOf(root);
  outlineChildren(parser, root, u"", result.rows);
  return result;
}

// The one message sent so far; a failure (and an empty record) when there is not exactly one.
inline RecordedMessage onlySent(const RecordingHost& host) {
  auto sent = host.sent();
  EXPECT_EQ(sent.size(), 1u);
  return sent.empty() ? RecordedMessage() : sent.front();
}

// The attributes of the first element matching `query`.
inline XMLTextMap attributesAt(const std::u16string& markup, const std::u16string& query) {
  XMLParser parser;
  if (!parser.initWithXMLString(markup)) return {};
  return parser.getAttrsMapOfNode(parser.getNodeForXQuery(query));
}

}  // namespace filespanel::testing
