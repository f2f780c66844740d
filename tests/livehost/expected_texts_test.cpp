// The model run's own text rules, written apart from the plug-in's: sizes, decimals, durations
// and the progress texts, with the shipped dictionary.
#include "expected_texts.h"

#include <gtest/gtest.h>

#include "live_host_fixture.h"
#include "log_format.h"

namespace filespanel::livehost {
namespace {

// Converts to UTF-8 so the texts compare with the narrow literals in the tables and print readably
// on failure.
std::string utf8(const std::u16string& text) { return standin::toDisplayUtf8(text); }

class ExpectedTextsTest : public LiveHostTest {
 protected:
  // The initializer may call options() because the base class, with its temporary home, is
  // constructed first.
  ExpectedTexts texts{options().appletDirectory};
};

TEST_F(ExpectedTextsTest, SizesDecimalsAndDurationsAreCutNotRounded) {
  // Values just below a unit expose rounding: 1048575 bytes is 1023.999 KB and must stay 1023.99
  // KB, not become 1024 KB.
  const struct {
    int64_t bytes;
    const char* shown;
  } sizes[] = {{1023, "1023 bytes"},      {1024, "1 KB"},    {1536, "1.5 KB"},
               {1048575, "1023.99 KB"},   {1048576, "1 MB"}, {int64_t{10} << 30, "10 GB"},
               {int64_t{3} << 40, "3 TB"}};
  for (const auto& c : sizes) EXPECT_EQ(utf8(texts.size(c.bytes)), c.shown) << c.bytes;
  EXPECT_EQ(utf8(texts.decimal(1.05)), "1.05");
  EXPECT_EQ(utf8(texts.decimal(1.999)), "1.99");
  // Trailing zeros go as well: 1.001 is cut to 1.00 and shown as 1.
  EXPECT_EQ(utf8(texts.decimal(1.001)), "1");
  // Only the largest whole unit is named, so 7199 seconds, one short of two hours, is still 1
  // hour.
  const struct {
    int64_t seconds;
    const char* shown;
  } durations[] = {{0, "0 seconds"},     {1, "1 second"},  {59, "59 seconds"}, {60, "1 minute"},
                   {3599, "59 minutes"}, {3600, "1 hour"}, {7199, "1 hour"},   {7200, "2 hours"}};
  for (const auto& c : durations) EXPECT_EQ(utf8(texts.duration(c.seconds)), c.shown) << c.seconds;
  EXPECT_EQ(utf8(texts.quota(1536, int64_t{10} << 30)), "1.5 KB of 10 GB used");
  EXPECT_EQ(utf8(texts.percentage(3, 4)), "75%");
  // More done than the total is capped at 100%, not shown as 125%.
  EXPECT_EQ(utf8(texts.percentage(5, 4)), "100%");
}

TEST_F(ExpectedTextsTest, TheProgressTextsTakeTheEnginesCountsAndTheSingularForOne) {
  // 75 seconds left is cut to 1 minute. A missing time drops the tail of the line; a missing first
  // count drops the numbers and the time, even with 5 seconds given.
  const struct {
    ReportedProgress progress;
    const char* message;
    const char* line;
  } cases[] = {
      {{2, 3, 75}, "Syncing 2 of 3 files", "Syncing 2 of 3 files, about 1 minute left"},
      {{0, 1, 1}, "Syncing 0 of 1 file", "Syncing 0 of 1 file, about 1 second left"},
      {{1, 2, std::nullopt}, "Syncing 1 of 2 files", "Syncing 1 of 2 files"},
      {{std::nullopt, 2, 5}, "Syncing", "Syncing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(texts.progressMessage(c.progress)), c.message) << c.message;
    EXPECT_EQ(utf8(texts.progressLine(c.progress)), c.line) << c.line;
  }
}

}  // namespace
}  // namespace filespanel::livehost
