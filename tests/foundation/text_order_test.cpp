// TextOrder must order exactly as std::less orders UTF-16 strings, whatever the units: units that
// byte order would sort the other way, NULs, surrogates, prefixes and long shared beginnings.
#include "foundation/text_order.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace filespanel {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(TextOrderTest, OrdersAsStdLessDoes) {
  // 0x0100 against 0x00FF orders the other way byte by byte on a little-endian machine.
  const char16_t units[] = {u'a',   u'b',   0x0000, 0x00FF, 0x0100, 0x7FFF,
                            0x8000, 0xD83D, 0xDE00, 0xFFFF, u'0',   u'-'};
  std::mt19937 random(7);
  std::vector<std::u16string> texts = {u"", u"a", u"ab", u"b"};
  const std::u16string shared = u"00000000-0000-0000-0000-0000000000";
  for (int i = 0; i < 400; ++i) {
    std::u16string text = i % 2 == 0 ? shared.substr(0, random() % shared.size()) : u"";
    const size_t extra = random() % 9;
    for (size_t k = 0; k < extra; ++k) text.push_back(units[random() % std::size(units)]);
    texts.push_back(text);
  }
  const TextOrder order;
  for (const std::u16string& a : texts) {
    for (const std::u16string& b : texts) {
      ASSERT_EQ(order(a, b), std::less<std::u16string>()(a, b));
      ASSERT_EQ(sign(compareText(a, b)), sign(a.compare(b)));
    }
  }
}

// The keys in the map's order, in another order, repeated, and already there: each missing one gets
// an entry made from the arguments, and the entries that were there keep their values.
TEST(TextOrderTest, EnsuredEntriesAddOnlyTheMissingKeys) {
  const std::vector<std::vector<std::u16string>> keyLists = {
      {u"a", u"b", u"c", u"d"}, {u"d", u"c", u"b", u"a"}, {u"c", u"a", u"c", u"d", u"b"}};
  for (const std::vector<std::u16string>& keys : keyLists) {
    SCOPED_TRACE(keys.size());
    std::map<std::u16string, std::u16string, TextOrder> map = {{u"b", u"kept"}, {u"z", u"other"}};
    ensureEntries(map, keys, u"new");
    const std::map<std::u16string, std::u16string, TextOrder> expected = {
        {u"a", u"new"}, {u"b", u"kept"}, {u"c", u"new"}, {u"d", u"new"}, {u"z", u"other"}};
    EXPECT_EQ(map, expected);
    std::map<std::u16string, int, TextOrder> counts = {{u"c", 7}};
    ensureEntries(counts, keys);
    EXPECT_EQ(counts, (std::map<std::u16string, int, TextOrder>{
                          {u"a", 0}, {u"b", 0}, {u"c", 7}, {u"d", 0}}));
  }
}

}  // namespace
}  // namespace filespanel
