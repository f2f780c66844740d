#include "foundation/xml_parser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/log_sink.h"
#include "foundation/read_utf8_text_file.h"
#include "foundation/text_order.h"
#include "foundation/text_utils.h"

namespace filespanel {

namespace xml_detail {
struct Document {
  std::string text;  // the UTF-8 text, parsed in place: the document points into it
  pugi::xml_document doc;
};
struct NodeRef {
  std::shared_ptr<Document> document;
  mutable pugi::xml_node node;  // a handle: mutating the document through it is fine
};
struct ListRef {
  std::shared_ptr<Document> document;
  std::vector<pugi::xml_node> nodes;
};
}  // namespace xml_detail

namespace {

using xml_detail::Document;
using xml_detail::ListRef;
using xml_detail::NodeRef;

constexpr const char16_t* kTag = u"XMLParser";

template <typename... Args>
void logXml(int32_t level, const char16_t* format, const Args&... args) {
  logUtility(level, kTag, format, args...);
}

void logNotInitialized(const char16_t* line) { logXml(kLogTrace, line); }

// The "other exception" form of the catch lines; the DOM here raises no COM errors.
void logCaught(const char16_t* line) { logXml(kLogWarning, line, errno); }

std::string toUtf8(const std::u16string& text) {
  std::string out;
  if (!NativeToUTF8(text, out, nullptr)) throw std::invalid_argument("invalid UTF-16");
  return out;
}

std::string queryUtf8(std::u16string_view query) {
  std::string out;
  if (!NativeToUTF8(query.data(), query.size(), out, nullptr)) {
    throw std::invalid_argument("invalid UTF-16");
  }
  return out;
}

std::u16string fromUtf8(const char* text) {
  std::u16string out;
  UTF8ToNative(text ? std::string(text) : std::string(), out, nullptr);
  return out;
}

// The node after `current` in document order below `top`, or a null node after the last. Each
// step asks the library as little as it can (one call for a node with children), since every
// node accessor is a call into the shared library and a status's walk visits every node.
pugi::xml_node nextInDocumentOrder(pugi::xml_node current, const pugi::xml_node& top) {
  if (pugi::xml_node child = current.first_child()) return child;
  for (;;) {
    if (pugi::xml_node sibling = current.next_sibling()) return sibling;
    current = current.parent();
    if (!current || current == top) return pugi::xml_node();
  }
}

// A location path of the two plainest forms, "/a/b" and "//a/b" (names of ASCII letters, digits,
// "_", "-" and "."), is answered by walking the document rather than by the XPath engine: the walk
// gives what the engine gives, the first match in document order, in a fraction of the time.
// Every other query goes to the engine.
struct SimplePath {
  bool valid = false;
  bool anywhere = false;           // "//": the first step may be any element of the document
  std::vector<std::string> steps;  // element names, outermost first

  static SimplePath of(std::u16string_view query) {
    SimplePath path;
    size_t i = 0;
    if (query.substr(0, 2) == u"//") {
      path.anywhere = true;
      i = 2;
    } else if (query.substr(0, 1) == u"/") {
      i = 1;
    } else {
      return path;
    }
    while (true) {
      std::string name;
      for (; i < query.size() && query[i] != u'/'; ++i) {
        const char16_t c = query[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool later = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        if (!letter && !(later && !name.empty())) return SimplePath();
        name.push_back(static_cast<char>(c));
      }
      // Names the engine might read as node tests stay with the engine.
      if (name.empty() || name == "node" || name == "text" || name == "comment" ||
          name == "processing-instruction") {
        return SimplePath();
      }
      path.steps.push_back(std::move(name));
      if (i == query.size()) break;
      ++i;  // past the "/"
    }
    path.valid = true;
    return path;
  }

  static bool isElementNamed(const pugi::xml_node& node, const std::string& name) {
    return std::strcmp(node.name(), name.c_str()) == 0 && node.type() == pugi::node_element;
  }

  pugi::xml_node firstMatch(const pugi::xml_document& document) const {
    return anywhere ? firstAnywhere(document) : firstBelow(document, 0);
  }

  // The first element, in document order, whose own name and whose ancestors' names up the path
  // are the steps. A walk without recursion.
  pugi::xml_node firstAnywhere(const pugi::xml_node& top) const {
    for (pugi::xml_node current = top.first_child(); current;
         current = nextInDocumentOrder(current, top)) {
      if (isElementNamed(current, steps.back()) && ancestorsMatch(current)) return current;
    }
    return pugi::xml_node();
  }

  bool ancestorsMatch(pugi::xml_node node) const {
    for (size_t step = steps.size() - 1; step > 0; --step) {
      node = node.parent();
      if (!isElementNamed(node, steps[step - 1])) return false;
    }
    return true;
  }

  // From the document down: the children named by each step, earlier ones first.
  pugi::xml_node firstBelow(const pugi::xml_node& parent, size_t step) const {
    for (pugi::xml_node child : parent.children()) {
      if (!isElementNamed(child, steps[step])) continue;
      if (step + 1 == steps.size()) return child;
      if (pugi::xml_node found = firstBelow(child, step + 1)) return found;
    }
    return pugi::xml_node();
  }
};

// One query, compiled for the engine and, when it is a plain path, ready for the walk.
struct CompiledQuery {
  explicit CompiledQuery(std::u16string_view query)
      : text(query), compiled(queryUtf8(query).c_str()), path(SimplePath::of(query)) {}
  std::u16string text;
  pugi::xpath_query compiled;
  SimplePath path;

  pugi::xpath_node first(const pugi::xml_document& document) const {
    if (path.valid) return pugi::xpath_node(path.firstMatch(document));
    return compiled.evaluate_node(document);
  }
};

// Where a query's probes start. The queries share long prefixes ("//message/...") and differ in
// their steps, so the length and three words (the first, middle and last four units) tell them
// apart; hashing every unit cost as much as the rest of a lookup. Queries it does not tell apart
// only take the next slots.
size_t querySlot(std::u16string_view query) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  uint64_t h = query.size() * kMix;
  const auto mix = [&h](uint64_t word) {
    h = (h ^ word) * kMix;
    h ^= h >> 29;
  };
  if (query.size() < 4) {
    for (char16_t unit : query) mix(unit);
  } else {
    const auto word = [&query](size_t at) {
      uint64_t w;
      std::memcpy(&w, query.data() + at, sizeof w);
      return w;
    };
    mix(word(0));
    mix(word((query.size() - 4) / 2));
    mix(word(query.size() - 4));
  }
  return static_cast<size_t>(h);
}

// Compiled queries, shared by every parser in the process: the system asks the same few dozen
// location paths over and over. A slot is filled once and never replaced, so a lookup reads the
// table without a lock; a query that finds no free slot among its probes (or is very long) is
// compiled for its one use. A compiled query is only read while it is evaluated, which pugixml
// allows from several threads at once. Malformed queries are never stored, so each use of one
// fails (and is logged) as before.
class CompiledQueries {
 public:
  constexpr CompiledQueries() = default;
  CompiledQueries(const CompiledQueries&) = delete;
  CompiledQueries& operator=(const CompiledQueries&) = delete;
  ~CompiledQueries() {
    closed_.store(true);
    for (std::atomic<CompiledQuery*>& slot : slots_) delete slot.exchange(nullptr);
  }

  // The compiled `query`, from the table or else compiled into `local`. Throws as the XML
  // library does for a query that does not compile.
  const CompiledQuery& find(std::u16string_view query, std::optional<CompiledQuery>& local) {
    if (query.size() > kMaxQueryLength || closed_.load(std::memory_order_relaxed)) {
      return local.emplace(query);
    }
    const size_t start = querySlot(query);
    std::unique_ptr<CompiledQuery> compiled;
    for (size_t probe = 0; probe < kProbes; ++probe) {
      std::atomic<CompiledQuery*>& slot = slots_[(start + probe) % kSlots];
      CompiledQuery* entry = slot.load(std::memory_order_acquire);
      if (entry == nullptr) {
        if (!compiled) compiled = std::make_unique<CompiledQuery>(query);
        if (slot.compare_exchange_strong(entry, compiled.get(), std::memory_order_acq_rel)) {
          return *compiled.release();
        }
        // Another thread filled the slot first; `entry` is what it stored.
      }
      if (sameText(entry->text, query)) return *entry;
    }
    if (compiled) return local.emplace(std::move(*compiled));
    return local.emplace(query);
  }

 private:
  static constexpr size_t kSlots = 256;
  static constexpr size_t kProbes = 8;
  static constexpr size_t kMaxQueryLength = 512;
  std::atomic<CompiledQuery*> slots_[kSlots]{};
  std::atomic<bool> closed_{false};
};

// Constant-initialized, so it is usable from the first parser on, and destroyed after every
// object built later; once destroyed it compiles each query for its one use.
constinit CompiledQueries g_compiledQueries;

// The first match of `query` in document order, from one evaluation. A query that does not
// compile, or selects no nodes, logs the line the existence check has always logged.
bool evaluateFirst(const Document& document, std::u16string_view query, pugi::xpath_node& match) {
  try {
    std::optional<CompiledQuery> local;
    match = g_compiledQueries.find(query, local).first(document.doc);
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... nodeExistsXQuery. error:%d");
    return false;
  }
}

bool evaluateAll(const Document& document, std::u16string_view query,
                 pugi::xpath_node_set& matches) {
  try {
    std::optional<CompiledQuery> local;
    matches = g_compiledQueries.find(query, local).compiled.evaluate_node_set(document.doc);
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... nodeExistsXQuery. error:%d");
    return false;
  }
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

// Files are read whole into memory, so a file above this size, or one that is not a regular file
// (a FIFO, a device), is refused before it is opened. The files the system loads are small.
constexpr uint64_t kMaxXmlFileBytes = uint64_t{16} * 1024 * 1024;
// A file nested deeper than this is refused; the files the system loads are a few levels deep.
constexpr int kMaxXmlFileDepth = 256;

bool isLoadableFile(const std::u16string& path) {
  uint64_t size = 0;
  if (!GetRegularFileSize(path, size)) return false;
  if (size > kMaxXmlFileBytes) {
    errno = EFBIG;
    return false;
  }
  return true;
}

// True when an element lies deeper than kMaxXmlFileDepth; walks without recursion.
bool nestedTooDeep(const pugi::xml_node& top) {
  int depth = 0;
  pugi::xml_node current = top.first_child();
  while (current && current != top) {
    if (current.first_child()) {
      if (++depth > kMaxXmlFileDepth) return true;
      current = current.first_child();
      continue;
    }
    while (current != top && !current.next_sibling()) {
      current = current.parent();
      --depth;
    }
    if (current != top) current = current.next_sibling();
  }
  return false;
}

bool isNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' ||
         c >= 0x80;
}

std::u16string domNodeName(const pugi::xml_node& node) {
  switch (node.type()) {
    case pugi::node_element:
    case pugi::node_pi:
      return fromUtf8(node.name());
    case pugi::node_pcdata:
      return u"#text";
    case pugi::node_cdata:
      return u"#cdata-section";
    case pugi::node_comment:
      return u"#comment";
    case pugi::node_document:
      return u"#document";
    default:
      return u"#node";
  }
}

// Walks the subtree without recursion, so deeply nested documents cannot exhaust the stack.
std::string textContent(const pugi::xml_node& node) {
  if (node.type() != pugi::node_element && node.type() != pugi::node_document) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata ? node.value() : "";
  }
  std::string text;
  pugi::xml_node current = node.first_child();
  while (current && current != node) {
    if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
      text += current.value();
    }
    if (current.first_child()) {
      current = current.first_child();
      continue;
    }
    while (current != node && !current.next_sibling()) current = current.parent();
    if (current != node) current = current.next_sibling();
  }
  return text;
}

// The text content as UTF-16; an element holding one run of character data, the usual case, is
// converted straight from the document.
bool textContentUtf16(const pugi::xml_node& node, std::u16string& text) {
  const pugi::xml_node only = node.first_child();
  const bool oneRun = only && !only.next_sibling() && !only.first_child() &&
                      (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata);
  if (oneRun && node.type() == pugi::node_element) {
    const char* value = only.value();
    return UTF8ToNative(value, std::strlen(value), text, nullptr);
  }
  return UTF8ToNative(textContent(node), text, nullptr);
}

std::u16string markupOf(const pugi::xml_node& node) {
  StringWriter writer;
  node.print(writer, "", kFormat, pugi::encoding_utf8);
  return fromUtf8(writer.out.c_str());
}

const NodeRef* refOf(const std::shared_ptr<const NodeRef>& ref) { return ref.get(); }

// The library skips character data outside the root element; a DOM refuses such text.
bool onlyBlanksAroundMarkup(const std::string& utf8) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t start = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  size_t first = utf8.find('<', start);
  size_t last = utf8.rfind('>');
  if (first == std::string::npos || last == std::string::npos) return false;
  for (size_t i = start; i < first; ++i) {
    if (!blank(utf8[i])) return false;
  }
  for (size_t i = last + 1; i < utf8.size(); ++i) {
    if (!blank(utf8[i])) return false;
  }
  return true;
}

}  // namespace

bool isXmlElementName(std::u16string_view name) {
  if (name.empty() || !isNameStart(name[0])) return false;
  for (char16_t c : name) {
    bool ok = isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
    if (!ok) return false;
  }
  return true;
}

XMLParser::XMLParser() = default;
XMLParser::~XMLParser() = default;

bool XMLParser::loadUtf8(std::string utf8, bool fromFile) {
  if (!onlyBlanksAroundMarkup(utf8)) return false;
  auto document = std::make_shared<Document>();
  document->text = std::move(utf8);
  // A file gets its document type declaration kept, so that one can be refused: entity
  // declarations have no place in the files the system reads.
  unsigned options = fromFile ? pugi::parse_default | pugi::parse_doctype : pugi::parse_default;
  pugi::xml_parse_result result = document->doc.load_buffer_inplace(
      document->text.data(), document->text.size(), options, pugi::encoding_utf8);
  if (!result) return false;
  if (fromFile) {
    for (pugi::xml_node child : document->doc.children()) {
      if (child.type() == pugi::node_doctype) {
        errno = EINVAL;
        return false;
      }
    }
    if (nestedTooDeep(document->doc)) {
      errno = EINVAL;
      return false;
    }
  }
  // A well-formed document has exactly one root element and no text outside it.
  int elements = 0;
  for (pugi::xml_node child : document->doc.children()) {
    if (child.type() == pugi::node_element) {
      ++elements;
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      return false;
    }
  }
  if (elements != 1) return false;
  document_ = std::move(document);
  return true;
}

bool XMLParser::initWithXMLString(const std::u16string& text) {
  try {
    std::string utf8;
    if (!NativeToUTF8(text, utf8, nullptr)) return false;
    return loadUtf8(std::move(utf8), false);
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... initWithXMLString. error:%d");
    return false;
  }
}

bool XMLParser::initWithUTF8XMLString(const std::string& text) {
  std::u16string converted;
  if (!UTF8ToNative(text, converted, nullptr)) return false;
  return initWithXMLString(converted);
}

bool XMLParser::initWithXMLPath(const std::u16string& path) {
  try {
    std::u16string text;
    std::string utf8;
    if (isLoadableFile(path) && ReadUTF8TextFile(path, text) && NativeToUTF8(text, utf8, nullptr) &&
        loadUtf8(std::move(utf8), true)) {
      return true;
    }
    int error = errno;
    logXml(kLogWarning, u"Failed to load xml %s. system error:%d", path, error);
    return false;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... initWithXMLPath. error:%d");
    return false;
  }
}

bool XMLParser::nodeExistsXQuery(std::u16string_view query) {
  if (!document_) return false;
  pugi::xpath_node match;
  return evaluateFirst(*document_, query, match) && static_cast<bool>(match);
}

namespace {

// The text of a query's match into `value`, as stringValueForXQuery answers it.
bool valueOfMatch(const pugi::xml_node& match, std::u16string& value) {
  if (!match) return false;
  try {
    std::u16string text;
    if (!textContentUtf16(match, text)) return false;
    value = std::move(text);
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... stringValueForXQuery. error:%d");
    return false;
  }
}

}  // namespace

std::u16string XMLParser::valueForXQuery(std::u16string_view query) {
  std::u16string value;
  stringValueForXQuery(query, value);
  return value;
}

bool XMLParser::stringValueForXQuery(std::u16string_view query, std::u16string& value) {
  if (!document_) {
    logNotInitialized(u"stringValueForXQuery ... XMLParser not Initialized ...");
    return false;
  }
  pugi::xpath_node match;
  if (!evaluateFirst(*document_, query, match)) return false;
  return valueOfMatch(match.node(), value);
}

void XMLParser::stringValuesForXQueries(std::span<XQueryValue> queries) {
  if (!document_) {
    for (XQueryValue& q : queries) q.found = stringValueForXQuery(q.query, *q.value);
    return;
  }
  // A few at a time, so that the bookkeeping stays on the stack.
  constexpr size_t kBatch = 8;
  for (size_t first = 0; first < queries.size(); first += kBatch) {
    answerTogether(queries.subspan(first, std::min(kBatch, queries.size() - first)));
  }
}

void XMLParser::answerTogether(std::span<XQueryValue> queries) {
  // Each query is looked up, and those that are not "//" paths are answered, in order; the
  // "//" paths are then answered together by one walk of the document.
  pugi::xml_node matches[8];
  const SimplePath* walked[8] = {};
  std::optional<CompiledQuery> locals[8];
  size_t pending = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    try {
      const CompiledQuery& compiled = g_compiledQueries.find(queries[i].query, locals[i]);
      if (compiled.path.valid && compiled.path.anywhere) {
        walked[i] = &compiled.path;
        ++pending;
      } else {
        matches[i] = compiled.first(document_->doc).node();
      }
    } catch (const std::exception&) {
      logCaught(u"Caught exception in ... nodeExistsXQuery. error:%d");
    }
  }
  const pugi::xml_node top = document_->doc;
  for (pugi::xml_node current = top.first_child(); pending > 0 && current;
       current = nextInDocumentOrder(current, top)) {
    // Only elements match; the text between them is passed over without looking at its name.
    if (current.type() != pugi::node_element) continue;
    const char* name = current.name();
    for (size_t i = 0; i < queries.size(); ++i) {
      if (walked[i] == nullptr) continue;
      const std::string& last = walked[i]->steps.back();
      if (name[0] != last[0] || std::strcmp(name, last.c_str()) != 0) continue;
      if (!walked[i]->ancestorsMatch(current)) continue;
      matches[i] = current;
      walked[i] = nullptr;
      --pending;
    }
  }
  for (size_t i = 0; i < queries.size(); ++i) {
    queries[i].found = valueOfMatch(matches[i], *queries[i].value);
  }
}

XMLNode XMLParser::getNodeForXQuery(std::u16string_view query) {
  if (!document_) {
    logNotInitialized(u"getNodeForXQuery ... XMLParser not Initialized ...");
    return XMLNode();
  }
  pugi::xpath_node match;
  if (!evaluateFirst(*document_, query, match) || !match.node()) return XMLNode();
  try {
    return XMLNode(std::make_shared<const NodeRef>(NodeRef{document_, match.node()}));
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... getNodeForXQuery. error:%d");
    return XMLNode();
  }
}

XMLNodeList XMLParser::getNodeListForXQuery(std::u16string_view query, long& count) {
  count = 0;
  if (!document_) {
    logNotInitialized(u"getNodeListForXQuery ... XMLParser not Initialized ...");
    return XMLNodeList();
  }
  pugi::xpath_node_set matches;
  if (!evaluateAll(*document_, query, matches) || matches.empty()) return XMLNodeList();
  try {
    matches.sort();
    auto list = std::make_shared<ListRef>();
    list->document = document_;
    for (const pugi::xpath_node& match : matches) {
      if (match.node()) list->nodes.push_back(match.node());
    }
    count = static_cast<long>(list->nodes.size());
    return XMLNodeList(std::move(list));
  } catch (const std::exception&) {
    count = 0;
    logCaught(u"Caught exception in ... getNodeListForXQuery. error:%d");
    return XMLNodeList();
  }
}

XMLNode XMLParser::getNodeAtIndexFromNodeList(const XMLNodeList& list, long index) {
  if (!document_) {
    logNotInitialized(u"getNodeAtIndexFromNodeList ... XMLParser not Initialized ...");
    return XMLNode();
  }
  if (!list) {
    logNotInitialized(u"getNodeAtIndexFromNodeList ... NodeList is null.");
    return XMLNode();
  }
  const ListRef& ref = *list.ref_;
  if (index < 0 || static_cast<size_t>(index) >= ref.nodes.size()) return XMLNode();
  return XMLNode(std::make_shared<const NodeRef>(NodeRef{ref.document, ref.nodes[index]}));
}

bool XMLParser::getRootNode(XMLNode& root) {
  if (!document_) {
    logNotInitialized(u"getRootNode ... XMLParser not Initialized ...");
    return false;
  }
  pugi::xml_node element = document_->doc.document_element();
  if (!element) return false;
  root = XMLNode(std::make_shared<const NodeRef>(NodeRef{document_, element}));
  return true;
}

XMLTextMap XMLParser::getMapFromNode(const XMLNode& node) {
  XMLTextMap map;
  if (!document_) {
    logNotInitialized(u"getMapFromNode ... XMLParser not Initialized ...");
    return map;
  }
  if (!node) {
    logNotInitialized(u"getMapFromNode ... Node is null.");
    return map;
  }
  try {
    for (pugi::xml_node child : refOf(node.ref_)->node.children()) {
      std::u16string text;
      if (!UTF8ToNative(textContent(child), text, nullptr) || text.empty()) continue;
      map.emplace(domNodeName(child), std::move(text));
    }
  } catch (const std::exception&) {
    map.clear();
    logCaught(u"Caught exception in ... getMapFromNode. error:%d");
  }
  return map;
}

XMLTextMap XMLParser::getAttrsMapOfNode(const XMLNode& node) {
  XMLTextMap map;
  if (!document_) {
    logNotInitialized(u"getAttrsMapOfNode ... XMLParser not Initialized ...");
    return map;
  }
  if (!node) {
    logNotInitialized(u"getAttrsMapOfNode ... Node is null.");
    return map;
  }
  try {
    for (pugi::xml_attribute attribute : refOf(node.ref_)->node.attributes()) {
      map.emplace(fromUtf8(attribute.name()), fromUtf8(attribute.value()));
    }
  } catch (const std::exception&) {
    map.clear();
    logCaught(u"Caught exception in ... getAttrsMapOfNode. error:%d");
  }
  return map;
}

XMLNodeList XMLParser::getChildNodesOfNode(const XMLNode& node, long& count) {
  count = 0;
  if (!node || !refOf(node.ref_)->node.first_child()) return XMLNodeList();
  auto list = std::make_shared<ListRef>();
  list->document = refOf(node.ref_)->document;
  for (pugi::xml_node child : refOf(node.ref_)->node.children()) list->nodes.push_back(child);
  count = static_cast<long>(list->nodes.size());
  return XMLNodeList(std::move(list));
}

bool XMLParser::addChildToNode(const XMLNode& child, const XMLNode& parent) {
  if (!document_) {
    logNotInitialized(u"addChildToNode ... XMLParser not Initialized ...");
    return false;
  }
  if (!child || !parent) {
    logNotInitialized(u"addChildToNode ... newNode or node is null!");
    return false;
  }
  try {
    const NodeRef& c = *child.ref_;
    const NodeRef& p = *parent.ref_;
    pugi::xml_node appended =
        c.document == p.document ? p.node.append_move(c.node) : p.node.append_copy(c.node);
    if (!appended) throw std::invalid_argument("node cannot be appended here");
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... addChildToNode. error:%d");
    return false;
  }
}

bool XMLParser::appendElement(const std::u16string& name, const std::u16string& text,
                              const XMLNode& parent, XMLNode* created, const char16_t* caughtLine) {
  if (!document_) {
    logNotInitialized(u"addChildToNode ... XMLParser not Initialized ...");
    return false;
  }
  if (!parent) {
    logNotInitialized(u"addChildToNode ... node is null!");
    return false;
  }
  try {
    if (!isXmlElementName(name)) throw std::invalid_argument("invalid element name");
    std::string utf8Text = toUtf8(text);
    const NodeRef& p = *parent.ref_;
    pugi::xml_node element = p.node.append_child(toUtf8(name).c_str());
    if (!element) throw std::invalid_argument("parent takes no children");
    if (!utf8Text.empty()) element.append_child(pugi::node_pcdata).set_value(utf8Text.c_str());
    if (created) *created = XMLNode(std::make_shared<const NodeRef>(NodeRef{p.document, element}));
    return true;
  } catch (const std::exception&) {
    logCaught(caughtLine);
    return false;
  }
}

bool XMLParser::addChildToNode(const std::u16string& name, const std::u16string& text,
                               const XMLNode& parent, XMLNode& created) {
  return appendElement(name, text, parent, &created,
                       u"Caught exception in ... addChildToNode error:%d");
}

bool XMLParser::addChildToNode(const std::u16string& name, const std::u16string& text,
                               const XMLNode& parent) {
  return appendElement(name, text, parent, nullptr,
                       u"Caught exception in ... addChildToNode. error:%d");
}

bool XMLParser::addAttributeToNode(const XMLNode& element, const std::u16string& name,
                                   const std::u16string& value) {
  if (!document_) {
    logXml(kLogError, u"xmldoc not initialized");
    return false;
  }
  try {
    std::string utf8Value = toUtf8(value);
    if (!element || element.ref_->node.type() != pugi::node_element || !isXmlElementName(name)) {
      logXml(kLogError, u"Failed to add Attribute to XML error :%d", EINVAL);
      return false;
    }
    pugi::xml_node node = element.ref_->node;
    std::string utf8Name = toUtf8(name);
    pugi::xml_attribute attribute = node.attribute(utf8Name.c_str());
    if (!attribute) attribute = node.append_attribute(utf8Name.c_str());
    if (!attribute || !attribute.set_value(utf8Value.c_str())) {
      logXml(kLogError, u"Failed to add Attribute to XML error :%d", EINVAL);
      return false;
    }
    return true;
  } catch (const std::exception&) {
    logXml(kLogError, u"Error Occured. com error:%x system error:%d\n", 0u, errno);
    return false;
  }
}

bool XMLParser::getXMLString(std::u16string& markup) {
  if (!document_) {
    logNotInitialized(u"getXMLString ... XMLParser not Initialized ...");
    return false;
  }
  try {
    StringWriter writer;
    document_->doc.save(writer, "", kFormat, pugi::encoding_utf8);
    markup = fromUtf8(writer.out.c_str());
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... getXMLString. error:%d");
    return false;
  }
}

bool XMLParser::getXMLStringOfNode(const XMLNode& node, std::u16string& markup) {
  if (!document_) {
    logNotInitialized(u"getXMLStringOfNode ... XMLParser not Initialized ...");
    return false;
  }
  if (!node) {
    logNotInitialized(u"getXMLStringOfNode ... node is null!");
    return false;
  }
  try {
    markup = markupOf(node.ref_->node);
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... getXMLStringOfNode. error:%d");
    return false;
  }
}

bool XMLParser::getNodeXMLString(const XMLNode& node, std::u16string& markup) {
  if (!document_) {
    logNotInitialized(u"getNodeXMLString ... XMLParser not Initialized ...");
    return false;
  }
  if (!node) {
    logNotInitialized(u"getNodeXMLString ... node is null!");
    return false;
  }
  try {
    pugi::xml_node first = node.ref_->node.first_child();
    markup = first ? markupOf(first) : std::u16string();
    return true;
  } catch (const std::exception&) {
    logCaught(u"Caught exception in ... getNodeXMLString. error:%d");
    return false;
  }
}

std::u16string XMLParser::textOf(const XMLNode& node) {
  if (!node) return std::u16string();
  return fromUtf8(textContent(node.ref_->node).c_str());
}

std::u16string XMLParser::attributeOf(const XMLNode& node, std::u16string_view name) {
  if (!node) return std::u16string();
  std::string utf8Name;
  if (!NativeToUTF8(name.data(), name.size(), utf8Name, nullptr)) return std::u16string();
  return fromUtf8(node.ref_->node.attribute(utf8Name.c_str()).value());
}

std::u16string XMLParser::nameOf(const XMLNode& node) {
  if (!node) return std::u16string();
  return domNodeName(node.ref_->node);
}

}  // namespace filespanel
