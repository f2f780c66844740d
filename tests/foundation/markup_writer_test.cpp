// The markup writer against the document builder it stands in for: for the same steps it must
// give the same bytes and log the same lines, and what it writes must parse back to its texts.
#include "foundation/markup_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log_sink.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

struct Step {
  enum Kind { kOpen, kAdd, kClose, kAttribute } kind;
  std::u16string name;
  std::u16string text;
};
Step open(const std::u16string& name) { return {Step::kOpen, name, u""}; }
Step add(const std::u16string& name, const std::u16string& text) {
  return {Step::kAdd, name, text};
}
Step close() { return {Step::kClose, u"", u""}; }
Step attribute(const std::u16string& name, const std::u16string& value) {
  return {Step::kAttribute, name, value};
}

// Gives the 127 units 0x01 to 0x7F, control characters included. NUL stays out because it would
// end the text early and hide all that follows it; the cases with a NUL cover that on their own.
std::u16string everyAsciiButNul() {
  std::u16string text;
  for (char16_t c = 1; c < 0x80; ++c) text.push_back(c);
  return text;
}

class MarkupWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { setUtilityLogSink(RecordingHost::logCallback()); }
  void TearDown() override { setUtilityLogSink(nullptr); }

  struct Written {
    std::u16string markup;
    std::vector<std::u16string> logs;
  };
  Written logsSince(std::u16string markup, size_t before) {
    Written written{std::move(markup), {}};
    const auto logs = host_.logs();
    for (size_t i = before; i < logs.size(); ++i) {
      written.logs.push_back(logs[i].tag + u"|" + logs[i].line.substr(0, logs[i].line.find(u':')));
    }
    return written;
  }
  Written withBuilder(const std::vector<Step>& steps) {
    const size_t before = host_.logs().size();
    PayloadBuilder builder(u"root");
    std::vector<XMLNode> open{builder.root()};
    for (const Step& step : steps) {
      if (step.kind == Step::kOpen) open.push_back(builder.add(open.back(), step.name, u""));
      if (step.kind == Step::kAdd) builder.add(open.back(), step.name, step.text);
      if (step.kind == Step::kClose && open.size() > 1) open.pop_back();
      if (step.kind == Step::kAttribute) builder.addAttribute(open.back(), step.name, step.text);
    }
    return logsSince(builder.finish(), before);
  }
  Written withWriter(const std::vector<Step>& steps) {
    const size_t before = host_.logs().size();
    MarkupWriter writer(u"root");
    for (const Step& step : steps) {
      if (step.kind == Step::kOpen) writer.open(step.name);
      if (step.kind == Step::kAdd) writer.add(step.name, step.text);
      if (step.kind == Step::kClose) writer.close();
      if (step.kind == Step::kAttribute) writer.attribute(step.name, step.text);
    }
    return logsSince(writer.finish(), before);
  }

  RecordingHost host_;
};

TEST_F(MarkupWriterTest, WritesWhatTheBuilderSerializesAndLogsWhatItLogs) {
  const std::u16string nul(u"a\0b", 3);
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    bool fails;
  } cases[] = {
      {"nothing but the root", {}, false},
      {"every ASCII character", {add(u"t", everyAsciiButNul())}, false},
      {"markup-like and quoted text", {add(u"t", u"]]> <a href=\"x\">&amp;</a> 'q' &#10;")}, false},
      {"beyond ASCII", {add(u"t", u"\u00E9\u20AC\uFFFD\uFFFE\uFFFF\U0001F600\U0010FFFF")}, false},
      {"a text ends at its NUL", {add(u"t", nul), add(u"u", nul.substr(1))}, false},
      {"empty texts and elements", {add(u"a", u""), open(u"b"), close(), add(u"c", u"x")}, false},
      {"nesting, closed and left open",
       {open(u"view"), add(u"x", u"1"), open(u"inner"), add(u"y", u"<2>"), close(), add(u"z", u""),
        close(), open(u"tail"), add(u"w", u"3")},
       false},
      {"names beyond ASCII, with digits, dots and dashes",
       {add(u"\u00E9l\u00E9ment", u"v"), add(u"_a-1.b:c", u"w")},
       false},
      {"an extra close is ignored", {close(), add(u"a", u"x")}, false},
      {"a lone surrogate in a text",
       {add(u"a", u"ok"), add(u"b", u"x\xD800y"), add(u"c", u"z")},
       true},
      {"a reversed pair", {add(u"b", u"\xDC00\xD800")}, true},
      {"a surrogate after the NUL is cut off",
       {add(u"b", std::u16string(u"ok\0\xD800", 4))},
       false},
      {"a name that starts with a digit", {add(u"1a", u"x")}, true},
      {"a name with a blank", {open(u"a b"), add(u"c", u"x")}, true},
      {"an empty name", {add(u"", u"x")}, true},
      {"a lone surrogate in a name", {add(u"a\xD800", u"x")}, true},
      {"a bad name and a bad text: the name is refused first", {add(u"1", u"\xD800")}, true},
      {"attributes of the root and of an opened element, every ASCII character",
       {attribute(u"count", u"12"), attribute(u"all", everyAsciiButNul()), open(u"e"),
        attribute(u"\u00E9-1", u"\u00E9\U0001F600 '\"'"), attribute(u"empty", u""),
        add(u"c", u"x")},
       false},
      {"an attribute's value ends at its NUL", {attribute(u"a", nul)}, false},
      {"an attribute with a lone surrogate", {attribute(u"a", u"x\xDC00")}, true},
      {"an attribute's name refused", {attribute(u"1a", u"x")}, true},
      {"an attribute's name with a lone surrogate", {attribute(u"a\xD800", u"x")}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Written expected = withBuilder(c.steps);
    const Written written = withWriter(c.steps);
    EXPECT_EQ(RecordingHost::utf8(written.markup), RecordingHost::utf8(expected.markup));
    EXPECT_EQ(written.logs, expected.logs);
    EXPECT_EQ(written.markup.empty(), c.fails);
    EXPECT_EQ(written.logs.empty(), !c.fails);
  }
  // Text goes out as it is written, so an attribute after a child cannot be placed: the writer
  // fails where the builder would have gone back to the start tag.
  const Written late = withWriter({open(u"e"), add(u"c", u"x"), attribute(u"a", u"x")});
  EXPECT_EQ(late.markup, u"");
  EXPECT_EQ(late.logs,
            std::vector<std::u16string>{u"XMLParser|Failed to add Attribute to XML error "});
}

// Names are taken or refused as the builder takes them, for every ASCII unit first, inside and
// last, in an element and in an opened one.
TEST_F(MarkupWriterTest, EveryAsciiUnitInANameIsTakenAsTheBuilderTakesIt) {
  for (char16_t c = 1; c < 128; ++c) {
    const std::u16string unit(1, c);
    for (const std::u16string& name : {unit, unit + u"a", u"a" + unit, u"a" + unit + u"b"}) {
      SCOPED_TRACE(static_cast<int>(c));
      for (const std::vector<Step>& steps :
           {std::vector<Step>{add(name, u"x")}, std::vector<Step>{open(name), add(u"y", u"z")}}) {
        const Written expected = withBuilder(steps);
        const Written written = withWriter(steps);
        EXPECT_EQ(RecordingHost::utf8(written.markup), RecordingHost::utf8(expected.markup));
        EXPECT_EQ(written.logs, expected.logs);
      }
    }
  }
}

// Long texts are passed over many units at a time: a unit to escape, a control, a NUL, a pair
// or a lone surrogate is still found at every place in and around such a run, in a text and in a
// value.
TEST_F(MarkupWriterTest, AUnitToLookAtIsFoundAtEveryPlaceOfALongText) {
  const std::u16string units[] = {
      u"&",          u"<",      u">",      u"\"", u"\x01",  u"\t", std::u16string(1, u'\0'),
      u"\U0001F600", u"\xD800", u"\xDC00", u"?",  u"\xE000"};
  for (const std::u16string& unit : units) {
    for (size_t at = 0; at <= 18; ++at) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(unit[0]) << " at " << at);
      std::u16string text(20, u'a');
      text.replace(at, unit.size(), unit);
      const std::vector<Step> steps = {attribute(u"v", text), add(u"t", text),
                                       add(u"u", text + u"&" + text)};
      const Written expected = withBuilder(steps);
      const Written written = withWriter(steps);
      EXPECT_EQ(RecordingHost::utf8(written.markup), RecordingHost::utf8(expected.markup));
      EXPECT_EQ(written.logs, expected.logs);
    }
  }
}

TEST_F(MarkupWriterTest, WhatItWritesParsesBackToItsTexts) {
  const std::u16string texts[] = {everyAsciiButNul(), u"\U0001F600 & <\u00E9>", u"",
                                  u" a\tb\r\nc\rd "};
  MarkupWriter writer(u"data");
  writer.open(u"viewUpdate");
  for (size_t i = 0; i < std::size(texts); ++i) {
    // Names the elements t0 to t3. The name has a single digit, so the list can hold at most ten
    // texts before the names stop being valid digits.
    writer.add(u"t" + std::u16string(1, u'0' + i), texts[i]);
  }
  // close() leaves viewUpdate, so the flag becomes a child of the root and is read below as
  // /data/flag.
  writer.close().addFlag(u"flag", false);
  XMLParser parser;
  ASSERT_TRUE(parser.initWithXMLString(writer.finish()));
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    // Starts with a value that none of the texts has. The empty text t2 then passes only if the
    // parser really sets the result.
    std::u16string value = u"unread";
    EXPECT_TRUE(
        parser.stringValueForXQuery(u"/data/viewUpdate/t" + std::u16string(1, u'0' + i), value));
    // The parser gives back every character, line ends as the XML rules normalize them.
    std::u16string expected = texts[i];
    // The pair must be replaced before the single \r. In the other order "b\r\nc" would become
    // "b\n\nc", with one line end too many.
    ReplaceAll(expected, u"\r\n", u"\n");
    ReplaceAll(expected, u"\r", u"\n");
    EXPECT_EQ(value, expected);
  }
  std::u16string flag;
  EXPECT_TRUE(parser.stringValueForXQuery(u"/data/flag", flag));
  EXPECT_EQ(flag, u"false");
}

}  // namespace
}  // namespace filespanel
