/*
 * Drives the XML parser through loading, path queries, editing and serializing. Results are
 * compared with literal markup, or with a second way of asking the same question: the XPath engine
 * for plain paths, and single calls for a batch. Outputs start with marker values, so a test can
 * tell an untouched output from an empty answer. The fixture records log entries, and many tests
 * treat their level, wording and number as part of the behaviour. The concurrency test runs
 * without that fixture and gathers its failures in an atomic counter.
 */
#include "foundation/xml_parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "foundation/log_sink.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

class XMLParserTest : public ::testing::Test {
 protected:
  void SetUp() override { setUtilityLogSink(RecordingHost::logCallback()); }
  // The sink does not belong to the fixture object, so it is cleared before host_ is destroyed.
  void TearDown() override { setUtilityLogSink(nullptr); }

  // Matches the whole line, the level and the parser's component and tag, so a change of wording
  // or severity fails the test. Partial matches go through hasLogContaining instead.
  bool logged(int level, const std::u16string& line) const {
    for (const auto& entry : host_.logs()) {
      if (entry.level == level && entry.line == line && entry.component == u"OOBEUtils" &&
          entry.tag == u"XMLParser") {
        return true;
      }
    }
    return false;
  }

  RecordingHost host_;
};

TEST_F(XMLParserTest, QueriesAnswerTheFirstMatchInDocumentOrder) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(
      u"<root><message><status>first</status></message>"
      u"<other><message><status>second</status></message></other></root>"));
  std::u16string value;
  EXPECT_TRUE(parser.stringValueForXQuery(u"//message/status", value));
  EXPECT_EQ(value, u"first");
  EXPECT_TRUE(parser.stringValueForXQuery(u"/root/other/message/status", value));
  EXPECT_EQ(value, u"second");
  long count = -1;
  XMLNodeList list = parser.getNodeListForXQuery(u"//message/status", count);
  ASSERT_EQ(count, 2);
  // Valid indexes run from 0 to count - 1. Index 2 of this two-entry list and index -1 both give a
  // null node.
  EXPECT_EQ(XMLParser::textOf(parser.getNodeAtIndexFromNodeList(list, 1)), u"second");
  EXPECT_TRUE(parser.getNodeAtIndexFromNodeList(list, 2).isNull());
  EXPECT_TRUE(parser.getNodeAtIndexFromNodeList(list, -1).isNull());
}

TEST_F(XMLParserTest, NoMatchLeavesTheOutputAsItWas) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<message><status>ok</status></message>"));
  std::u16string value = u"unchanged";
  EXPECT_FALSE(parser.stringValueForXQuery(u"//message/missing", value));
  EXPECT_EQ(value, u"unchanged");
  // Unlike the string output, the count is written even when nothing matches: 7 becomes 0.
  long count = 7;
  EXPECT_TRUE(parser.getNodeListForXQuery(u"//nothing", count).isNull());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(parser.getNodeForXQuery(u"//nothing").isNull());
}

TEST_F(XMLParserTest, TextIsTheCharacterDataOfAllDescendants) {
  XMLParser parser;
  // The text joins nested elements, a CDATA section and both kinds of reference in document order:
  // x, y, z, the literal <w>, an ampersand and U+263A. The empty element d adds nothing.
  ASSERT_TRUE(
      parser.initWithXMLString(u"<a>x<b>y<c>z</c></b><![CDATA[<w>]]><d/>&amp;&#x263A;</a>"));
  std::u16string value;
  ASSERT_TRUE(parser.stringValueForXQuery(u"/a", value));
  EXPECT_EQ(value, u"xyz<w>&\u263A");
  // An element that exists but is empty is a match: the call succeeds and overwrites the earlier
  // value with an empty string.
  ASSERT_TRUE(parser.stringValueForXQuery(u"//d", value));
  EXPECT_EQ(value, u"");
}

TEST_F(XMLParserTest, WithoutADocumentEveryOperationAnswersEmptyAndLogs) {
  XMLParser parser;
  std::u16string value = u"kept";
  XMLNode none;
  long count = 3;
  EXPECT_FALSE(parser.nodeExistsXQuery(u"//a"));
  EXPECT_FALSE(parser.stringValueForXQuery(u"//a", value));
  EXPECT_EQ(value, u"kept");
  EXPECT_TRUE(parser.getNodeForXQuery(u"//a").isNull());
  EXPECT_TRUE(parser.getNodeListForXQuery(u"//a", count).isNull());
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(parser.getRootNode(none));
  // The document is checked before the node: with both missing, the line logged is the "not
  // Initialized" one, not the one for a null node.
  EXPECT_TRUE(parser.getMapFromNode(none).empty());
  EXPECT_FALSE(parser.addChildToNode(u"x", u"y", none));
  EXPECT_FALSE(parser.addAttributeToNode(none, u"x", u"y"));
  EXPECT_FALSE(parser.getXMLString(value));
  EXPECT_EQ(value, u"kept");

  EXPECT_TRUE(logged(20, u"stringValueForXQuery ... XMLParser not Initialized ..."));
  EXPECT_TRUE(logged(20, u"getNodeForXQuery ... XMLParser not Initialized ..."));
  EXPECT_TRUE(logged(20, u"getNodeListForXQuery ... XMLParser not Initialized ..."));
  EXPECT_TRUE(logged(20, u"getRootNode ... XMLParser not Initialized ..."));
  EXPECT_TRUE(logged(20, u"getMapFromNode ... XMLParser not Initialized ..."));
  EXPECT_TRUE(logged(20, u"addChildToNode ... XMLParser not Initialized ..."));
  // addAttributeToNode reports a missing document with its own wording and a higher level than the
  // others.
  EXPECT_TRUE(logged(50, u"xmldoc not initialized"));
  EXPECT_TRUE(logged(20, u"getXMLString ... XMLParser not Initialized ..."));
}

TEST_F(XMLParserTest, AFailedLoadKeepsTheEarlierDocumentAndIsNotLogged) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<message><status>ok</status></message>"));
  // Drops what was recorded so far, so the final loop sees only entries from the rejected loads.
  host_.clear();
  // These cover no content, no markup, an unclosed element, mismatched tags, two roots, text
  // before and after the root, and a unit that has no valid UTF-8 form.
  const std::u16string rejected[] = {
      u"",
      u"not xml",
      u"<message><status>half",
      u"<a></b>",
      u"<a/><b/>",
      u"text<a/>",
      u"<a/>tail",
      u"<a>\xD800</a>",  // a lone surrogate
  };
  for (const auto& text : rejected) {
    SCOPED_TRACE(RecordingHost::utf8(text));
    EXPECT_FALSE(parser.initWithXMLString(text));
  }
  std::u16string value;
  EXPECT_TRUE(parser.stringValueForXQuery(u"//message/status", value));
  EXPECT_EQ(value, u"ok");
  // Only entries under the parser's own tag are ruled out; a load may still cause lines from other
  // utilities.
  for (const auto& entry : host_.logs()) EXPECT_NE(entry.tag, u"XMLParser");
}

TEST_F(XMLParserTest, MapFromNodeKeepsTheFirstOfANameAndSkipsEmptyChildren) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<r><a>1</a><b></b><a>2</a><c>3</c></r>"));
  XMLNode root;
  ASSERT_TRUE(parser.getRootNode(root));
  XMLTextMap map = parser.getMapFromNode(root);
  // The second a does not replace the first, and b is left out because it has no text, so the map
  // holds two entries for four children.
  EXPECT_EQ(map, (XMLTextMap{{u"a", u"1"}, {u"c", u"3"}}));

  ASSERT_TRUE(parser.initWithXMLString(u"<r id=\"7\" name=\"a&amp;b\"/>"));
  // The root has to be fetched again after a new load, because the old handle still refers to the
  // earlier document.
  ASSERT_TRUE(parser.getRootNode(root));
  EXPECT_EQ(parser.getAttrsMapOfNode(root), (XMLTextMap{{u"id", u"7"}, {u"name", u"a&b"}}));
  // One attribute read on its own gives what the map holds for it, and nothing for a name the
  // node lacks, a name that is not UTF-16 or a null node.
  EXPECT_EQ(XMLParser::attributeOf(root, u"name"), u"a&b");
  // "nam" is a prefix of an existing name, so this shows that names are compared in full.
  EXPECT_EQ(XMLParser::attributeOf(root, u"nam"), u"");
  EXPECT_EQ(XMLParser::attributeOf(root, std::u16string(1, u'\xD800')), u"");
  EXPECT_EQ(XMLParser::attributeOf(XMLNode(), u"id"), u"");
  EXPECT_TRUE(parser.getMapFromNode(XMLNode()).empty());
  // With a document loaded, a null node gets its own message, unlike the same call on an empty
  // parser.
  EXPECT_TRUE(logged(20, u"getMapFromNode ... Node is null."));
}

TEST_F(XMLParserTest, BuildingEscapesTextsAndRoundTrips) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<k7prefs/>"));
  XMLNode root, child;
  ASSERT_TRUE(parser.getRootNode(root));
  // The four-argument form hands back the new element, which the attribute calls below need.
  ASSERT_TRUE(parser.addChildToNode(u"appID", u"Tom & <Jerry>", root, child));
  ASSERT_TRUE(parser.addChildToNode(u"empty", u"", root));
  ASSERT_TRUE(parser.addAttributeToNode(child, u"q", u"say \"hi\""));
  // Setting an attribute again replaces its value. Two attributes of one name would make the
  // markup ill-formed and the reload below would fail.
  ASSERT_TRUE(parser.addAttributeToNode(child, u"q", u"replaced"));
  std::u16string markup;
  ASSERT_TRUE(parser.getXMLString(markup));
  EXPECT_NE(markup.find(u"Tom &amp; &lt;Jerry&gt;"), std::u16string::npos);
  // The result is a bare element without an XML declaration.
  EXPECT_EQ(markup.find(u"<?xml"), std::u16string::npos);

  XMLParser reread;
  ASSERT_TRUE(reread.initWithXMLString(markup));
  std::u16string value;
  ASSERT_TRUE(reread.stringValueForXQuery(u"/k7prefs/appID", value));
  EXPECT_EQ(value, u"Tom & <Jerry>");
  XMLNode app = reread.getNodeForXQuery(u"/k7prefs/appID");
  EXPECT_EQ(reread.getAttrsMapOfNode(app), (XMLTextMap{{u"q", u"replaced"}}));
  EXPECT_TRUE(reread.nodeExistsXQuery(u"/k7prefs/empty"));

  std::u16string inner;
  // getNodeXMLString gives the content inside the element, without its own tags and still escaped.
  // getXMLStringOfNode includes the tags.
  ASSERT_TRUE(reread.getNodeXMLString(app, inner));
  EXPECT_EQ(inner, u"Tom &amp; &lt;Jerry&gt;");
}

TEST_F(XMLParserTest, InvalidNamesAreRefusedSoMarkupStaysWellFormed) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<r/>"));
  XMLNode root;
  ASSERT_TRUE(parser.getRootNode(root));
  // Written out as a name, this text would close the tag and open another element, so the call
  // must refuse it instead of escaping it.
  EXPECT_FALSE(parser.addChildToNode(u"a><b", u"x", root));
  EXPECT_FALSE(parser.addChildToNode(u"", u"x", root));
  EXPECT_FALSE(parser.addAttributeToNode(root, u"x=\"1\" y", u"v"));
  EXPECT_TRUE(logged(50, u"Failed to add Attribute to XML error :22"));
  std::u16string markup;
  ASSERT_TRUE(parser.getXMLString(markup));
  // The refused calls left nothing behind: no empty child and no partial attribute.
  EXPECT_EQ(markup, u"<r/>");
}

TEST_F(XMLParserTest, AppendingAnotherDocumentsRootCopiesIt) {
  XMLParser outer, inner;
  ASSERT_TRUE(outer.initWithXMLString(u"<data/>"));
  ASSERT_TRUE(inner.initWithXMLString(u"<record><id>5</id></record>"));
  XMLNode outerRoot, innerRoot;
  ASSERT_TRUE(outer.getRootNode(outerRoot));
  ASSERT_TRUE(inner.getRootNode(innerRoot));
  // The node belongs to another parser's document. Querying outer for /data/record/id shows that
  // the whole subtree came along, not just its top element.
  ASSERT_TRUE(outer.addChildToNode(innerRoot, outerRoot));
  std::u16string value;
  ASSERT_TRUE(outer.stringValueForXQuery(u"/data/record/id", value));
  EXPECT_EQ(value, u"5");
  EXPECT_FALSE(outer.addChildToNode(XMLNode(), outerRoot));
  EXPECT_TRUE(logged(20, u"addChildToNode ... newNode or node is null!"));
}

TEST_F(XMLParserTest, HandlesStayValidAfterTheParserIsGone) {
  XMLNode node;
  XMLNodeList list;
  long count = 0;
  {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(u"<a><b>kept</b><b>too</b></a>"));
    // Both handles are taken in an inner scope and used after the parser there is destroyed, so
    // they must keep their document alive themselves.
    node = parser.getNodeForXQuery(u"//b");
    list = parser.getNodeListForXQuery(u"//b", count);
  }
  EXPECT_EQ(XMLParser::textOf(node), u"kept");
  XMLParser other;
  ASSERT_TRUE(other.initWithXMLString(u"<x/>"));
  // The list is read through a parser that holds a different document; the answer depends on the
  // list, not on the parser asked.
  EXPECT_EQ(XMLParser::textOf(other.getNodeAtIndexFromNodeList(list, 1)), u"too");
  std::u16string markup;
  ASSERT_TRUE(other.getXMLStringOfNode(node, markup));
  EXPECT_EQ(markup, u"<b>kept</b>");
}

TEST_F(XMLParserTest, LoadsFromAFileAndLogsAnUnreadableOne) {
  testing::TempHome home;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the parser opens it. The content starts with a byte order mark and ends with a
  // line break after the root, and neither may make the load fail.
  std::ofstream(home.path() / "config.xml") << "\xEF\xBB\xBF<config><v>\xC3\xA9</v></config>\r\n";
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLPath(home.u16("config.xml")));
  std::u16string value;
  ASSERT_TRUE(parser.stringValueForXQuery(u"//v", value));
  EXPECT_EQ(value, u"\u00E9");

  std::u16string missing = home.u16("missing.xml");
  EXPECT_FALSE(parser.initWithXMLPath(missing));
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to load xml " + missing + u". system error:"));
  // A failed load from a path keeps the earlier document, just as a failed load from a string
  // does.
  ASSERT_TRUE(parser.stringValueForXQuery(u"//v", value));  // the earlier document stays
}

TEST_F(XMLParserTest, HostileDocumentsNeitherCrashNorExpand) {
  XMLParser parser;
  // Entity declarations are never expanded, so an exponential entity cannot blow up.
  std::u16string laughs =
      u"<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;\">"
      u"<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>";
  // Refusing the document is as acceptable as loading it, so the limit applies only after a
  // successful load. Full expansion would give 5 * 5 * 3 = 75 characters, which the bound of 64
  // catches.
  if (parser.initWithXMLString(laughs)) {
    std::u16string value;
    ASSERT_TRUE(parser.stringValueForXQuery(u"/lolz", value));
    EXPECT_LT(value.size(), 64u);
  }
  // An external entity cannot pull in a local file.
  std::u16string external = u"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>";
  // Here too the load may be refused. If it succeeds, the text must not contain "root:", which the
  // passwd file normally has in its entry for that user.
  if (parser.initWithXMLString(external)) {
    std::u16string value;
    ASSERT_TRUE(parser.stringValueForXQuery(u"/r", value));
    EXPECT_EQ(value.find(u"root:"), std::u16string::npos);
  }
}

TEST_F(XMLParserTest, DeepNestingAndLargeDocumentsAreHandledWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::u16string deep;
  // Each level takes 7 units, 3 to open and 4 to close; the extra 16 leave room for the word in
  // the middle.
  deep.reserve(kDepth * 7 + 16);
  for (int i = 0; i < kDepth; ++i) deep += u"<a>";
  deep += u"bottom";
  for (int i = 0; i < kDepth; ++i) deep += u"</a>";
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(deep));
  std::u16string value;
  // Collecting the text has to go down 100000 levels, which would be likely to exhaust the stack
  // if each level took a call. Parsing and serializing the same document test the same limit.
  ASSERT_TRUE(parser.stringValueForXQuery(u"/a", value));
  EXPECT_EQ(value, u"bottom");
  std::u16string markup;
  ASSERT_TRUE(parser.getXMLString(markup));
  // The markup has nothing to escape or shorten, so an equal length is enough to show that no
  // level was lost.
  EXPECT_EQ(markup.size(), deep.size());

  std::u16string big = u"<m><data>" + std::u16string(10 * 1024 * 1024, u'x') + u"</data></m>";
  ASSERT_TRUE(parser.initWithXMLString(big));
  ASSERT_TRUE(parser.stringValueForXQuery(u"//data", value));
  EXPECT_EQ(value.size(), 10u * 1024 * 1024);
}

TEST_F(XMLParserTest, AMalformedQueryIsCaughtAndLogged) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<a/>"));
  std::u16string value;
  EXPECT_FALSE(parser.stringValueForXQuery(u"//[[", value));
  // The line names nodeExistsXQuery although stringValueForXQuery was called: the query functions
  // report a malformed query with the existence check's wording.
  EXPECT_TRUE(host_.hasLogContaining(u"Caught exception in ... nodeExistsXQuery. error:"));
}

// Every query function logs a malformed query once, with the existence check's line, however
// often the same query comes again; a query that selects no nodes is malformed too.
TEST_F(XMLParserTest, EachUseOfAMalformedQueryLogsOneLine) {
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(u"<a><b c=\"1\">t</b></a>"));
  // Counts lines by their fixed beginning, since the error text after it varies with the query.
  // rfind with position 0 serves as a starts-with test.
  const auto caughtLines = [&] {
    size_t lines = 0;
    for (const auto& entry : host_.logs()) {
      if (entry.tag == u"XMLParser" && entry.level == 40 &&
          entry.line.rfind(u"Caught exception in ... nodeExistsXQuery. error:", 0) == 0) {
        ++lines;
      }
    }
    return lines;
  };
  // Three ways to be malformed: a syntax error, a valid expression that yields a number instead of
  // nodes, and a lone surrogate that has no UTF-8 form.
  for (const std::u16string query : {u"//[[", u"count(//b)", u"//b\xD800"}) {
    SCOPED_TRACE(RecordingHost::utf8(query));
    // The log keeps growing across the queries, so each one is measured from its own starting
    // count.
    const size_t before = caughtLines();
    std::u16string value = u"kept";
    long count = 7;
    for (int round = 0; round < 2; ++round) {
      EXPECT_FALSE(parser.nodeExistsXQuery(query));
      EXPECT_FALSE(parser.stringValueForXQuery(query, value));
      EXPECT_TRUE(parser.getNodeForXQuery(query).isNull());
      EXPECT_TRUE(parser.getNodeListForXQuery(query, count).isNull());
    }
    EXPECT_EQ(value, u"kept");
    EXPECT_EQ(count, 0);
    // Four query functions in two rounds give 8 lines. Fewer would mean that a remembered failure
    // was no longer reported.
    EXPECT_EQ(caughtLines() - before, 8u);
  }
  // A query that selects an attribute exists, but has no element text to give.
  std::u16string value = u"kept";
  EXPECT_TRUE(parser.nodeExistsXQuery(u"//b/@c"));
  EXPECT_FALSE(parser.stringValueForXQuery(u"//b/@c", value));
  EXPECT_EQ(value, u"kept");
  long count = 7;
  // Attribute matches give a list that is not null but counts 0 entries, which differs from the
  // null list of a query without matches.
  XMLNodeList attributes = parser.getNodeListForXQuery(u"//b/@c", count);
  EXPECT_FALSE(attributes.isNull());
  EXPECT_EQ(count, 0);
}

// Plain location paths ("/a/b", "//a/b") are answered by a walk of the document; the same query
// in parentheses goes to the XPath engine. Both must pick the same node, the first in document
// order, on documents that nest the same names, mix text and elements and reuse names as
// attributes.
TEST_F(XMLParserTest, PlainPathsAnswerAsTheXPathEngineDoes) {
  // The nesting makes document order matter. In the first document //a/b must pick X, which comes
  // first although it lies deeper, while /a/b must pick Y, the only b directly under the root.
  const std::u16string documents[] = {
      u"<a><a><b>X</b></a><b>Y</b></a>",
      u"<root><m><s>1</s><s>2</s></m><x><m><s>3</s></m></x><m><s>4</s></m></root>",
      u"<m><![CDATA[c]]><s><![CDATA[cd]]></s><s>e</s></m>",
      u"<m>t<s>a<i>b</i>c</s><i>d</i></m>",
      u"<m s=\"attr\"><x><s/></x><s>later</s></m>",
      u"<a.b><c-d1>v</c-d1><c-d1>w</c-d1></a.b>",
      u"<doc><!--m--><?m x?><m><s>in</s></m></doc>",
      u"<x><y><x><y><z>deep</z></y></x></y><z>shallow</z></x>",
  };
  const std::u16string queries[] = {
      u"//a/b",       u"/a/b",    u"/a/a/b", u"//b",     u"/b",         u"//m/s",     u"/root/m/s",
      u"/root/x/m/s", u"//x/m/s", u"//s/i",  u"//m/i",   u"//a.b/c-d1", u"/a.b/c-d1", u"//missing",
      u"/root",       u"//root",  u"/m/s",   u"//m/s/i", u"/a",         u"//a/a",     u"//x/y/z",
      u"/x/y/x/y/z",  u"/x/z",    u"//y/z",  u"//m",     u"/doc/m/s",   u"//s"};
  for (const std::u16string& document : documents) {
    XMLParser parser;
    ASSERT_TRUE(parser.initWithXMLString(document));
    for (const std::u16string& query : queries) {
      SCOPED_TRACE(RecordingHost::utf8(document + u" " + query));
      // Parentheses leave the selection unchanged but stop the query from being a plain path, so
      // the same question goes the other way.
      const std::u16string engine = u"(" + query + u")";
      EXPECT_EQ(parser.nodeExistsXQuery(query), parser.nodeExistsXQuery(engine));
      // Both start from the same marker, so a query without a match also has to leave both values
      // equal.
      std::u16string walked = u"unset", evaluated = u"unset";
      EXPECT_EQ(parser.stringValueForXQuery(query, walked),
                parser.stringValueForXQuery(engine, evaluated));
      EXPECT_EQ(walked, evaluated);
      const XMLNode a = parser.getNodeForXQuery(query);
      const XMLNode b = parser.getNodeForXQuery(engine);
      EXPECT_EQ(a.isNull(), b.isNull());
      // Handles from two separate calls are compared by the markup of their nodes. For a null node
      // both strings simply have to agree.
      std::u16string markupA, markupB;
      parser.getXMLStringOfNode(a, markupA);
      parser.getXMLStringOfNode(b, markupB);
      EXPECT_EQ(markupA, markupB);
    }
  }
}

// Several queries answered together give each the value, the answer and the log lines that
// asking them one by one gives, in order; more than one batch of them, mixed kinds, repeats and
// malformed ones included.
TEST_F(XMLParserTest, QueriesAskedTogetherAnswerAsOneByOne) {
  const std::u16string document =
      u"<root><m><s>1</s><t>a&amp;b</t></m><x><m><s>2</s><u>deep</u></m></x><m s=\"at\"/></root>";
  // Matches, misses, repeats, an attribute query, an indexed query and malformed ones are mixed,
  // so an answer or log line that slips to a neighbouring query becomes visible.
  const std::vector<std::u16string> queries = {
      u"//m/s",      u"//m/u",  u"/root/m/t", u"//missing", u"//[[",
      u"(//m/s)[2]", u"//m/s",  u"//x/m/s",   u"/root/x",   u"//m/@s",
      u"count(//m)", u"//root", u"//m/t",     u"//u\xD800", u"//m/t"};
  const auto askOneByOne = [&](XMLParser& parser) {
    std::vector<std::u16string> answers;
    for (const std::u16string& query : queries) {
      std::u16string value = u"kept";
      const bool found = parser.stringValueForXQuery(query, value);
      // Joining the flag and the value also checks the untouched output: a miss must read
      // "none:kept".
      answers.push_back((found ? u"found:" : u"none:") + value);
    }
    return answers;
  };
  const auto askTogether = [&](XMLParser& parser) {
    // The list gets its full size before addresses are taken. Growing it later would move the
    // strings and leave the pointers in asked dangling.
    std::vector<std::u16string> values(queries.size(), u"kept");
    std::vector<XMLParser::XQueryValue> asked;
    for (size_t i = 0; i < queries.size(); ++i) asked.push_back({queries[i], &values[i]});
    // Answers come back in two places: the found flag in each entry of asked, and the text through
    // the pointer into values.
    parser.stringValuesForXQueries(asked);
    std::vector<std::u16string> answers;
    for (size_t i = 0; i < queries.size(); ++i) {
      answers.push_back((asked[i].found ? u"found:" : u"none:") + values[i]);
    }
    return answers;
  };
  // Returns only the entries added since the given count, which separates the two runs although
  // they share one log.
  const auto logLines = [&](size_t from) {
    std::vector<std::u16string> lines;
    const auto logs = host_.logs();
    for (size_t i = from; i < logs.size(); ++i) lines.push_back(logs[i].tag + u"|" + logs[i].line);
    return lines;
  };
  // Without a document each query fails, and the batch must then log the same lines as the single
  // calls.
  for (const bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "loaded" : "no document");
    XMLParser parser;
    if (loaded) {
      ASSERT_TRUE(parser.initWithXMLString(document));
    }
    size_t before = host_.logs().size();
    const std::vector<std::u16string> expected = askOneByOne(parser);
    const std::vector<std::u16string> expectedLogs = logLines(before);
    before = host_.logs().size();
    EXPECT_EQ(askTogether(parser), expected);
    EXPECT_EQ(logLines(before), expectedLogs);
    // Guards against comparing two empty lists: the malformed queries log when a document is
    // loaded, and the missing document logs otherwise.
    EXPECT_FALSE(expectedLogs.empty());
  }
}

// The compiled queries are shared by every parser: many threads, each with its own documents,
// ask more distinct queries than the shared table holds, and each gets its own document's answer.
TEST(XMLParserConcurrencyTest, SharedCompiledQueriesAnswerEachDocument) {
  // Two letters allow 676 names, so the 400 used here are all distinct.
  constexpr int kThreads = 6, kQueries = 400;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads are running; wrong is
    // shared and therefore atomic.
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 3; ++round) {
        // The two letters are the base-26 digits of q, lowest first: q = 28 gives "ecb".
        for (int q = 0; q < kQueries; ++q) {
          const std::u16string name =
              u"e" + std::u16string(1, u'a' + q % 26) + std::u16string(1, u'a' + q / 26 % 26);
          // The text names the thread and the round, so thread 3 in round 1 expects "t3b". An
          // answer from another thread's document, or from an earlier round, does not match.
          const std::u16string text =
              u"t" + std::u16string(1, u'0' + t) + std::u16string(1, u'a' + round);
          XMLParser parser;
          if (!parser.initWithXMLString(u"<m><" + name + u">" + text + u"</" + name + u"></m>")) {
            ++wrong;
            continue;
          }
          std::u16string value;
          // Even numbers use the descendant form and odd ones the absolute form, so both kinds of
          // path meet in the shared table.
          const std::u16string query = q % 2 == 0 ? u"//m/" + name : u"/m/" + name;
          if (!parser.stringValueForXQuery(query, value) || value != text) ++wrong;
          // This name exists in no document, so the query must miss. It also adds another 400
          // distinct queries to the load on the table.
          if (parser.nodeExistsXQuery(u"//m/" + name + u"x")) ++wrong;
        }
      }
    });
  }
  // The counter is read only after each thread has ended, so no late failure is missed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace filespanel
