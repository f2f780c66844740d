/*
 * These tests check how numbers, sizes and durations are turned into text with patterns taken from
 * a LocalizedTextTable. The fixture fills the table by hand, so no host or extension takes part.
 * Each formatter picks a pattern by magnitude, cuts the number down instead of rounding it, and
 * puts it in place of the marker.
 */
#include "localization/text_format.h"

#include <gtest/gtest.h>

#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

class TextFormatTest : public ::testing::Test {
 protected:
  // The comma shows that the separator is read from the table, and the GB text holds its marker
  // twice on purpose. The singular texts stay unset, so the tests start with a dictionary that
  // lacks them.
  void SetUp() override {
    texts_.setText(TextKey::DecimalSeperator, u",");
    texts_.setText(TextKey::BytesText, u"@#<space>@# B");
    texts_.setText(TextKey::KBText, u"@#<space>@# KB");
    texts_.setText(TextKey::MBText, u"@#<space>@# MB");
    texts_.setText(TextKey::GBText, u"@#<space>@# GB (@#<space>@#)");
    texts_.setText(TextKey::TBText, u"@#<space>@# TB");
    texts_.setText(TextKey::SecondText, u"@#<time>@# s");
    texts_.setText(TextKey::MinuteText, u"@#<time>@# min");
    texts_.setText(TextKey::HourText, u"@#<time>@# h");
  }
  LocalizedTextTable texts_;
};

// Digits past the second are cut: 1.999 gives 1,99 and 1.001 gives 1. A zero at the end goes, as
// in 1,5, but the one inside 1,05 stays. A value far beyond 64-bit range, like 1e30, ends at a
// fixed ceiling.
TEST_F(TextFormatTest, DecimalsAreTruncatedToTwoWithoutTrailingZero) {
  const std::pair<double, std::u16string> cases[] = {
      {2.0, u"2"},       {0.5, u"0,5"},
      {1.999, u"1,99"},  {1.001, u"1"},
      {1.5, u"1,5"},     {1.05, u"1,05"},
      {12.34, u"12,34"}, {0.0, u"0"},
      {-1.5, u"-1"},     {1e30, u"9200000000000000000"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(formatDecimal(texts_, value), text) << value;
  }
}

// One byte short of a megabyte is 1023.999 KB, which is cut to 1023,99 and so never reads as 1024
// KB. Negative sizes stay in bytes.
TEST_F(TextFormatTest, SizesPickTheUnitByPowersOf1024) {
  const std::pair<int64_t, std::u16string> cases[] = {
      {0, u"0 B"},
      {1023, u"1023 B"},
      {1024, u"1 KB"},
      {1536, u"1,5 KB"},
      {1048575, u"1023,99 KB"},
      {1048576, u"1 MB"},
      {int64_t{3} << 30, u"3 GB (3)"},  // every marker is replaced
      {int64_t{5} << 40, u"5 TB"},
      {int64_t{3000} << 40, u"3000 TB"},  // nothing above TB
      {-5, u"-5 B"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(formatSize(texts_, bytes), text) << bytes;
  }
}

// 3599 seconds is 59 whole minutes, and the 59 seconds left are dropped. Hours are the largest
// unit, so 90000 seconds reads as 25 h.
TEST_F(TextFormatTest, DurationsDropTheRemainder) {
  const std::pair<int64_t, std::u16string> cases[] = {
      {0, u"0 s"},    {59, u"59 s"},  {60, u"1 min"},   {3599, u"59 min"},
      {3600, u"1 h"}, {7199, u"1 h"}, {90000, u"25 h"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(formatTime(texts_, seconds), text) << seconds;
  }
}

// One of a unit reads in the singular where the dictionary has it; without it the plural stands.
TEST_F(TextFormatTest, OneOfAUnitTakesTheSingularTextWhenTheDictionaryHasIt) {
  // HourText_One is left out until later in the test, so 3600 first gives the plural pattern, 1 h,
  // and then 1 hour.
  texts_.setText(TextKey::SecondText_One, u"@#<time>@# second");
  texts_.setText(TextKey::MinuteText_One, u"@#<time>@# minute");
  // The singular follows the cut number and not the exact duration: 61 and 119 seconds both come
  // to 1 minute.
  const std::pair<int64_t, std::u16string> cases[] = {
      {1, u"1 second"}, {2, u"2 s"},    {60, u"1 minute"}, {119, u"1 minute"},
      {120, u"2 min"},  {3600, u"1 h"}, {7199, u"1 h"},    {61, u"1 minute"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(formatTime(texts_, seconds), text) << seconds;
  }
  texts_.setText(TextKey::HourText_One, u"@#<time>@# hour");
  EXPECT_EQ(formatTime(texts_, 3600), u"1 hour");
  EXPECT_EQ(formatTime(texts_, 7200), u"2 h");
}

TEST_F(TextFormatTest, MarkersLeftInATextAreFound) {
  // Half a marker is enough to be found, while a lone hash followed by a digit is ordinary text.
  EXPECT_TRUE(holdsMarker(u"Syncing @#<totalFiles>@# files"));
  EXPECT_TRUE(holdsMarker(u"@#"));
  EXPECT_FALSE(holdsMarker(u"Syncing 3 files #2"));
}

}  // namespace
}  // namespace filespanel
