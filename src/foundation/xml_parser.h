// XMLParser: the one wrapper through which every XML payload is read and built.
//
// A parser holds at most one document. Callers ask it questions with location paths that are
// always evaluated on the whole document ("//message/status", "/request/request-id"), turn nodes
// into maps, add elements and attributes, and serialize. Node and list handles share ownership of
// their document, so they stay valid after the parser is gone; a null handle answers null, empty
// or false everywhere, so lookups can be chained without checks. A parser and its handles belong
// to one thread. Every complaint is logged with component "OOBEUtils" and tag "XMLParser".
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace filespanel {

namespace xml_detail {
struct NodeRef;
struct ListRef;
struct Document;
}  // namespace xml_detail

// A handle to one node of a document; default-constructed it is null.
class XMLNode {
 public:
  XMLNode() = default;
  bool isNull() const { return ref_ == nullptr; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  friend class XMLParser;
  explicit XMLNode(std::shared_ptr<const xml_detail::NodeRef> ref) : ref_(std::move(ref)) {}
  std::shared_ptr<const xml_detail::NodeRef> ref_;
};

// A handle to a list of nodes (query matches or children); default-constructed it is null.
class XMLNodeList {
 public:
  XMLNodeList() = default;
  bool isNull() const { return ref_ == nullptr; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  friend class XMLParser;
  explicit XMLNodeList(std::shared_ptr<const xml_detail::ListRef> ref) : ref_(std::move(ref)) {}
  std::shared_ptr<const xml_detail::ListRef> ref_;
};

using XMLTextMap = std::map<std::u16string, std::u16string>;

// True for the element and attribute names the builder accepts: a letter, "_", ":" or a non-ASCII
// unit first, then those, digits, "-" and ".".
bool isXmlElementName(std::u16string_view name);

class XMLParser {
 public:
  XMLParser();
  ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // Loading. A successful load replaces the held document; a failed one keeps it.
  bool initWithXMLString(const std::u16string& text);
  bool initWithUTF8XMLString(const std::string& text);
  // A file that is not a regular file, is above 16 MiB, declares a document type or nests
  // elements more than 256 deep is refused like one that does not parse.
  bool initWithXMLPath(const std::u16string& path);

  // Queries over the whole document; the first match is the first in document order.
  bool nodeExistsXQuery(std::u16string_view query);
  bool stringValueForXQuery(std::u16string_view query, std::u16string& value);
  // The same, answering the text itself: empty when the query selects nothing.
  std::u16string valueForXQuery(std::u16string_view query);
  // Several queries at once, each answered (and logged) as stringValueForXQuery answers it: the
  // value is left as it was when there is no match, and `found` says whether there was one. The
  // "//" paths among them are answered by one walk of the document.
  struct XQueryValue {
    std::u16string_view query;
    std::u16string* value;
    bool found = false;
  };
  void stringValuesForXQueries(std::span<XQueryValue> queries);
  XMLNode getNodeForXQuery(std::u16string_view query);
  XMLNodeList getNodeListForXQuery(std::u16string_view query, long& count);
  XMLNode getNodeAtIndexFromNodeList(const XMLNodeList& list, long index);

  bool getRootNode(XMLNode& root);
  // Child name to child text; children with empty text are skipped; the first of a name stays.
  XMLTextMap getMapFromNode(const XMLNode& node);
  XMLTextMap getAttrsMapOfNode(const XMLNode& node);
  XMLNodeList getChildNodesOfNode(const XMLNode& node, long& count);

  // Building. Names are used as given (an invalid XML name is refused); texts are escaped when
  // serialized. Appending a node of another document appends a copy of it.
  bool addChildToNode(const XMLNode& child, const XMLNode& parent);
  bool addChildToNode(const std::u16string& name, const std::u16string& text, const XMLNode& parent,
                      XMLNode& created);
  bool addChildToNode(const std::u16string& name, const std::u16string& text,
                      const XMLNode& parent);
  bool addAttributeToNode(const XMLNode& element, const std::u16string& name,
                          const std::u16string& value);

  // Serialization, without an XML declaration.
  bool getXMLString(std::u16string& markup);
  bool getXMLStringOfNode(const XMLNode& node, std::u16string& markup);
  bool getNodeXMLString(const XMLNode& node, std::u16string& markup);  // of the first child

  // The text content of a node: all character data of the node and its descendants.
  static std::u16string textOf(const XMLNode& node);
  // The value of the node's first attribute named `name`, as getAttrsMapOfNode keeps it; empty
  // when there is none or the name is not valid UTF-16.
  static std::u16string attributeOf(const XMLNode& node, std::u16string_view name);
  // The DOM name of a node: the element name, or "#text" and the like; empty for a null node.
  static std::u16string nameOf(const XMLNode& node);

 private:
  bool loadUtf8(std::string utf8, bool fromFile);
  // Up to eight of stringValuesForXQueries' queries.
  void answerTogether(std::span<XQueryValue> queries);
  bool appendElement(const std::u16string& name, const std::u16string& text, const XMLNode& parent,
                     XMLNode* created, const char16_t* caughtLine);
  std::shared_ptr<xml_detail::Document> document_;
};

}  // namespace filespanel
