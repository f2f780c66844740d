/*
 * Checks the UTF-8 and UTF-16 conversions, number parsing and small text helpers against literal
 * results, and the conversions also against a slow decoder that works one code point at a time.
 * The fixture routes the utility log into a recording host, so a test can assert both a refusal
 * and the message that goes with it. Several tests preset an output to a marker such as "kept",
 * which shows whether the call wrote to it. Generated inputs come from exhaustive loops over
 * positions and from a generator with a fixed seed, so a failure repeats on the next run. The
 * tests built on mmap and fork are compiled only off Windows.
 */
#include "foundation/text_utils.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <regex>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "foundation/log_sink.h"
#include "foundation/utf_codec.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

class TextUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { setUtilityLogSink(RecordingHost::logCallback()); }
  // The sink is set through a free function and is not tied to the fixture object. Clearing it
  // here, before host_ is destroyed, keeps later tests from logging through this one's callback.
  void TearDown() override { setUtilityLogSink(nullptr); }
  RecordingHost host_;
};

TEST_F(TextUtilsTest, Utf8RoundTripsEveryPlane) {
  // One character of each encoded length: 1, 2, 3 and 4 bytes, then a letter that shows the
  // surrogate pair was consumed whole. The 6 units become 11 bytes.
  const std::u16string text = u"a\u00E9\u20AC\U0001F600z";
  std::string utf8;
  ASSERT_TRUE(NativeToUTF8(text, utf8));
  EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  std::u16string back;
  ASSERT_TRUE(UTF8ToNative(utf8, back));
  EXPECT_EQ(back, text);
  // utf8 still holds the 11 bytes from above, so the empty result proves that an empty input
  // succeeds and overwrites the output.
  EXPECT_TRUE(NativeToUTF8(std::u16string(), utf8));
  EXPECT_EQ(utf8, "");
}

TEST_F(TextUtilsTest, InvalidSequencesFailAndLeaveTheOutput) {
  // A lone high surrogate, a lone low one, and a high one followed by a letter.
  const std::u16string badWide[] = {u"\xD800", u"a\xDC00", u"\xD83Dx"};
  for (const auto& wide : badWide) {
    std::string out = "kept";
    EXPECT_FALSE(NativeToUTF8(wide, out));
    EXPECT_EQ(out, "kept");
  }
  // In order: a lead byte with nothing after it, an overlong slash, an encoded surrogate (U+D800),
  // a value one past U+10FFFF, a byte that UTF-8 never uses, and a three-byte sequence cut after
  // two.
  const std::string badNarrow[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                   "\xFF", "\xE2\x82"};
  for (const auto& narrow : badNarrow) {
    SCOPED_TRACE(narrow);
    std::u16string out = u"kept";
    EXPECT_FALSE(UTF8ToNative(narrow, out));
    EXPECT_EQ(out, u"kept");
  }
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to convert WideCharToMultiByte. ErrorCode::"));
  EXPECT_TRUE(host_.hasLogContaining(u"Failed to convert MultiByteToWideChar. ErrorCode::"));
  // The one-argument form has no flag to report failure with, so invalid input gives an empty
  // string.
  EXPECT_EQ(UTF8ToNative(std::string("\xFF")), u"");
}

TEST_F(TextUtilsTest, ConversionStopsAtAnEmbeddedNul) {
  // The explicit length keeps the NUL and the letters after it in the string. Built from the
  // literal alone, the string would already end at "ab" and the test would prove nothing.
  std::u16string wide(u"ab\0cd", 5);
  EXPECT_EQ(NativeToUTF8(wide), "ab");
  EXPECT_EQ(UTF8ToNative(std::string("xy\0z", 4)), u"xy");
}

// The length of every text from 0 to 40 units, at each of the eight unit offsets of a block, with
// something that is not NUL after it, agrees with the standard count.
TEST_F(TextUtilsTest, TextLengthCountsToTheFirstNulAtEveryAlignment) {
  // With the array aligned to 16 bytes, starts 0 to 7 give each two-byte offset within such a
  // block once. The highest index written is 7 + 40 = 47, inside the 64 units.
  alignas(16) char16_t buffer[64];
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; length <= 40; ++length) {
      // Refilling removes the NUL of the previous round, so the only terminator is the one written
      // next.
      std::fill(std::begin(buffer), std::end(buffer), u'x');
      buffer[start + length] = 0;
      EXPECT_EQ(textLength(buffer + start), length) << start << " " << length;
    }
  }
}

#ifndef _WIN32
// A text whose NUL is the last unit before a page that cannot be read is counted without a fault:
// the scan never reads into the next page.
TEST_F(TextUtilsTest, TextLengthStopsAtAPageThatCannotBeRead) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  // The first unit of the second page, which becomes unreadable below. Texts are laid out to
  // finish right before it.
  auto* end = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page);
  ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
  for (size_t length = 0; length < 20; ++length) {
    // The text and its NUL end exactly at the page boundary. For length 3, four units are filled
    // from end - 4 and the last becomes the NUL, which leaves three letters.
    std::fill(end - length - 1, end, u'y');
    end[-1] = 0;
    EXPECT_EQ(textLength(end - length - 1), length);
  }
  munmap(pages, 2 * page);
}
#endif

// The conversions against a reference that converts the text up to its NUL one code point at a
// time with the codec the tools use, over texts that put the first non-ASCII unit, an invalid
// sequence or a NUL at every position of a vector-sized run, and over random mixes of every
// encoded length.
template <typename In, typename Out>
bool convertByCodePoint(const In& text, Out& out) {
  // The tested conversions stop at the first NUL, so the reference cuts there too. Without a NUL,
  // find gives npos and substr keeps the whole text.
  const In in = text.substr(0, text.find(typename In::value_type{}));
  out.clear();
  for (size_t i = 0; i < in.size();) {
    uint32_t c;
    // On failure out may hold the part converted so far; callers must not use it then.
    if (!utf::readCodePoint(in, i, c)) return false;
    utf::appendCodePoint(c, out);
  }
  return true;
}

// These overloads let the template below pick the conversion direction from its argument types.
bool convertFast(const std::u16string& in, std::string& out) { return NativeToUTF8(in, out); }
bool convertFast(const std::string& in, std::u16string& out) { return UTF8ToNative(in, out); }

// kept is both the preset of the output and the expected result of a refused conversion, so a
// partial write on failure shows up as a difference.
template <typename In, typename Out>
void expectSameAsReference(const In& text, Out kept) {
  Out expected, actual = kept;
  const bool valid = convertByCodePoint(text, expected);
  ASSERT_EQ(convertFast(text, actual), valid);
  EXPECT_EQ(actual, valid ? expected : kept);
}

void expectSameAsReference(const std::u16string& wide) {
  expectSameAsReference(wide, std::string("kept"));
}
void expectSameAsReference(const std::string& narrow) {
  expectSameAsReference(narrow, std::u16string(u"kept"));
}

TEST_F(TextUtilsTest, ConversionsAgreeWithTheCodePointReference) {
  // Both sides of each change in encoded length (U+007F and U+0080, U+07FF and U+0800, U+FFFF and
  // U+10000), the neighbours of the surrogate range, the last code point and a NUL. The rest are
  // unpaired surrogates and a pair in the wrong order.
  const std::u16string wideInserts[] = {
      u"\u007F", u"\u0080", u"\u07FF",     u"\u0800",      u"\uD7FF",
      u"\uE000", u"\uFFFF", u"\U00010000", u"\U0010FFFF",  std::u16string(1, u'\0'),
      u"\xD800", u"\xDFFF", u"\xDBFFx",    u"\xDC00\xD800"};
  // The first seven are valid boundary characters, then comes a NUL. The invalid ones are a stray
  // continuation byte, overlong forms of U+007F and U+07FF, a surrogate, a value above U+10FFFF, a
  // five-byte form and a cut sequence.
  const std::string narrowInserts[] = {"\x7F",
                                       "\xC2\x80",
                                       "\xDF\xBF",
                                       "\xE0\xA0\x80",
                                       "\xEF\xBF\xBF",
                                       "\xF0\x90\x80\x80",
                                       "\xF4\x8F\xBF\xBF",
                                       std::string(1, '\0'),
                                       "\x80",
                                       "\xC1\xBF",
                                       "\xE0\x9F\xBF",
                                       "\xED\xA0\x80",
                                       "\xF4\x90\x80\x80",
                                       "\xF8\x88\x80\x80\x80",
                                       "\xE2\x82"};
  for (size_t at = 0; at <= 40; ++at) {
    for (const std::u16string& insert : wideInserts) {
      SCOPED_TRACE(at);
      // With the tail, a cut sequence runs into a wrong unit; without it, it runs into the end of
      // the text. These are separate bounds checks in a decoder.
      expectSameAsReference(std::u16string(at, u'a') + insert + u"tail");
      expectSameAsReference(std::u16string(at, u'a') + insert);
    }
    for (const std::string& insert : narrowInserts) {
      SCOPED_TRACE(at);
      expectSameAsReference(std::string(at, 'a') + insert + "tail");
      expectSameAsReference(std::string(at, 'a') + insert);
    }
  }
  std::mt19937 random(20240611);
  const char16_t units[] = {u'a',   u'<',   0x00E9, 0x07FF, 0x0800, 0x20AC,
                            0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF, 0x0000};
  for (int round = 0; round < 2000; ++round) {
    std::u16string wide;
    const size_t length = random() % 70;
    for (size_t i = 0; i < length; ++i) {
      // Mostly letters, so that valid texts with every kind of unit come up often.
      wide.push_back(random() % 3 == 0 ? units[random() % std::size(units)] : u'a' + i % 26);
    }
    expectSameAsReference(wide);
    std::string narrow;
    // Only a valid wide text yields UTF-8 to test the other direction with. The empty case is
    // skipped because the index below is taken modulo the size.
    if (convertByCodePoint(wide, narrow) && !narrow.empty()) {
      expectSameAsReference(narrow);
      // Overwriting one byte may break a sequence, add a NUL or leave the text valid; the
      // reference decides which answer is right.
      narrow[random() % narrow.size()] = static_cast<char>(random() % 256);
      expectSameAsReference(narrow);
    }
  }
  // The pointer forms read only the units they are given.
  const char16_t unterminated[] = {u'o', u'k', 0xD800};
  std::string out;
  // Reading the third unit, a lone surrogate, would make the conversion fail, so success proves
  // the count is respected. The narrow call below does the same with a cut lead byte.
  ASSERT_TRUE(NativeToUTF8(unterminated, 2, out));
  EXPECT_EQ(out, "ok");
  std::u16string back;
  ASSERT_TRUE(UTF8ToNative("ok\xC3", 2, back));
  EXPECT_EQ(back, u"ok");
}

TEST_F(TextUtilsTest, Base64UsesMimeLinesOf76Characters) {
  std::vector<unsigned char> bytes(58, 'A');
  std::string oneLine;
  // 57 bytes are 19 groups of three, which encode to exactly 76 characters: one full line, with no
  // break after it.
  ASSERT_TRUE(utilEncodeDataInBase64(bytes.data(), 57, oneLine));
  EXPECT_EQ(oneLine.size(), 76u);
  EXPECT_EQ(oneLine.find("\r\n"), std::string::npos);

  std::string twoLines;
  ASSERT_TRUE(utilEncodeDataInBase64(bytes.data(), 58, twoLines));
  // The 58th byte starts a second line: 76 characters, 2 for the break and 4 for the padded group
  // make 82.
  ASSERT_EQ(twoLines.size(), 82u);
  EXPECT_EQ(twoLines.substr(76, 2), "\r\n");
  EXPECT_EQ(twoLines.substr(78), "QQ==");

  // The encoder appends to the output and does not replace what is there.
  std::string appended = "prefix:";
  const unsigned char hello[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(utilEncodeDataInBase64(hello, 5, appended));
  EXPECT_EQ(appended, "prefix:aGVsbG8=");

  std::string big;
  std::vector<unsigned char> many(57 * 3, 0xFF);
  ASSERT_TRUE(utilEncodeDataInBase64(many.data(), many.size(), big));
  // Breaks stand between lines only, so three full lines have two of them: 228 + 4 = 232
  // characters.
  EXPECT_EQ(big.size(), 3 * 76u + 2 * 2u);
  EXPECT_NE(big.substr(big.size() - 2), "\r\n");
}

TEST_F(TextUtilsTest, Base64RefusesNoData) {
  std::string out;
  EXPECT_FALSE(utilEncodeDataInBase64(nullptr, 3, out));
  const unsigned char one = 1;
  EXPECT_FALSE(utilEncodeDataInBase64(&one, 0, out));
  EXPECT_TRUE(host_.hasLogContaining(u"Invalid arguments to utilEncodeDataInBase64"));
  EXPECT_EQ(out, "");
}

TEST_F(TextUtilsTest, GuidsAreFreshAndInRegistryForm) {
  std::u16string a, b;
  ASSERT_TRUE(CreateGUIDString(a));
  ASSERT_TRUE(CreateGUIDString(b));
  EXPECT_NE(a, b);
  // Braces around upper-case hex groups, with the version digit 4 and a variant digit of 8, 9, A
  // or B, as in a random UUID.
  std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(RecordingHost::utf8(a), form)) << RecordingHost::utf8(a);
}

#ifndef _WIN32
// A forked host must not repeat its parent's ids: the child's next id goes back over a pipe.
TEST_F(TextUtilsTest, GuidsDifferAcrossAFork) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::u16string id;
    CreateGUIDString(id);
    // The child makes no assertions, since their results would stay in its own copy of the
    // process. An empty id would write 0 bytes and exit with 0, but the parent's read would then
    // come up short.
    const ssize_t wrote = write(fds[1], id.data(), id.size() * sizeof(char16_t));
    // _exit skips the exit handlers and stream flushing inherited from the parent, which would
    // otherwise run twice.
    _exit(wrote == static_cast<ssize_t>(id.size() * sizeof(char16_t)) ? 0 : 1);
  }
  // The parent gives up its write end, so a child that dies before writing makes read return 0
  // instead of blocking.
  close(fds[1]);
  std::u16string mine;
  ASSERT_TRUE(CreateGUIDString(mine));
  // 36 characters and two braces.
  std::u16string theirs(38, u'\0');
  ASSERT_EQ(read(fds[0], theirs.data(), theirs.size() * sizeof(char16_t)),
            static_cast<ssize_t>(theirs.size() * sizeof(char16_t)));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(mine, theirs);
}
#endif

TEST_F(TextUtilsTest, NumbersToText) {
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not give an int.
  EXPECT_EQ(IntToString(-2147483647 - 1), u"-2147483648");
  EXPECT_EQ(IntToString(0), u"0");
  EXPECT_EQ(Int64ToString(9223372036854775807LL), u"9223372036854775807");
  EXPECT_EQ(Int64ToString(-9223372036854775807LL - 1), u"-9223372036854775808");
  EXPECT_EQ(ByteToHex(0x0F), u"0F");
  EXPECT_EQ(ByteToHex(0xA0), u"A0");
}

TEST_F(TextUtilsTest, StringToInt64) {
  // A 0x prefix selects hex, and parsing stops at the first character that is not a digit.
  // Out-of-range values differ by base: decimal saturates at the nearest int64_t limit, while hex
  // above 0x7FFFFFFFFFFFFFFF gives 0.
  struct Case {
    std::u16string text;
    int64_t value;
  } cases[] = {
      {u"", 0},
      {u"0x1F", 31},
      {u"0X1f", 31},
      {u"0xZZ", 0},
      {u"0x", 0},
      {u"0x1Fg", 31},
      {u"0x7FFFFFFFFFFFFFFF", 9223372036854775807LL},
      {u"0x8000000000000000", 0},
      {u"  -12abc", -12},
      {u"+7", 7},
      {u"abc", 0},
      {u"\t42", 42},
      {u"99999999999999999999", 9223372036854775807LL},
      {u"-99999999999999999999", -9223372036854775807LL - 1},
      {u"0xFFFFFFFFFFFFFFFFFF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordingHost::utf8(c.text));
    EXPECT_EQ(StringToInt64(c.text), c.value);
  }
}

TEST_F(TextUtilsTest, UrlEncodeKeepsOnlyUnreservedBytes) {
  // The text is encoded in place by its UTF-8 bytes, so U+00E9 becomes the two escapes %C3%A9.
  std::u16string text = u"a b/\u00E9~-_.Z9";
  ASSERT_TRUE(UrlEncode(text));
  EXPECT_EQ(text, u"a%20b%2F%C3%A9~-_.Z9");
  std::u16string empty;
  EXPECT_FALSE(UrlEncode(empty));
}

TEST_F(TextUtilsTest, ReplaceAllDoesNotRescanTheReplacement) {
  std::u16string text = u"@#name@# and @#name@#";
  // The replacement contains the search text, so a scan that went back over its own output would
  // not end.
  ReplaceAll(text, u"@#name@#", u"[@#name@#]");
  EXPECT_EQ(text, u"[@#name@#] and [@#name@#]");
  // An empty search text leaves the text alone.
  ReplaceAll(text, u"", u"x");
  EXPECT_EQ(text, u"[@#name@#] and [@#name@#]");
}

TEST_F(TextUtilsTest, SplitString) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"a..b", {u"a", u"", u"b"}},  // an empty piece between two separators
      {u"1.2.", {u"1", u"2", u""}},  // a trailing separator ends with an empty piece
      {u"", {}},                     // no text, no pieces
      {u"abc", {u"abc"}},            // no separator, one piece
      {u".", {u"", u""}},            // a separator alone gives two empty pieces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordingHost::utf8(c.text));
    // The stale entry proves that the output list is replaced, not extended.
    std::vector<std::u16string> pieces = {u"stale"};
    EXPECT_EQ(SplitString(c.text, u".", pieces), c.pieces.size());
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST_F(TextUtilsTest, ToUpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(ToUpperCase(u"abz\u00E9-1"), u"ABZ\u00E9-1");
}

TEST_F(TextUtilsTest, CompareVersions) {
  // The sign is the reverse of a usual comparison: -1 means the first version is newer. In "1.10"
  // against "1.9" the parts compare as numbers, 10 over 9, so the result is -1. When one version
  // continues the other, the longer one is newer.
  struct Case {
    std::u16string a, b;
    int result;
  } cases[] = {
      {u"1.10", u"1.9", -1}, {u"1.2", u"1.2", 0},  {u"1.2", u"1.2.0", 1},
      {u"", u"1", 1},        {u"2.0", u"10.0", 1}, {u"4.3.2.1", u"4.3.2", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordingHost::utf8(c.a + u" vs " + c.b));
    EXPECT_EQ(CompareVersions(c.a, c.b), c.result);
  }
  // An empty part between two dots counts as 0.
  EXPECT_EQ(ParseVersion(u"4.3..1"), (std::vector<int64_t>{4, 3, 0, 1}));
}

}  // namespace
}  // namespace filespanel
