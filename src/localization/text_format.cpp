#include "localization/text_format.h"

#include <cmath>
#include <limits>

#include "foundation/text_utils.h"

namespace filespanel {

namespace {

// Truncation toward zero that stays defined for values no integer holds.
int64_t truncated(double value) {
  // Just below the int64_t maximum of about 9.22e18, so the casts stay in range.
  constexpr double kLimit = 9.2e18;
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(value);
}

std::u16string withMarker(std::u16string text, const char16_t* marker,
                          const std::u16string& value) {
  ReplaceAll(text, marker, value);
  return text;
}

constexpr const char16_t* kSpaceMarker = u"@#<space>@#";
constexpr const char16_t* kTimeMarker = u"@#<time>@#";

}  // namespace

std::u16string formatDecimal(const LocalizedTextTable& texts, double value) {
  std::u16string text = Int64ToString(truncated(value));
  int64_t hundredths = truncated(value * 100.0);
  int64_t remainder = hundredths % 100;
  // For 1.05 the hundredths are 105 and the remainder 5, which gives the digits 0 and 5. A
  // negative value stops here and shows its integer part alone.
  if (remainder <= 0) return text;
  text += texts.text(TextKey::DecimalSeperator);
  text += Int64ToString(remainder / 10);
  if (remainder % 10 != 0) text += Int64ToString(remainder % 10);
  return text;
}

std::u16string formatSize(const LocalizedTextTable& texts, int64_t bytes) {
  if (bytes / 1024 == 0) {
    return withMarker(texts.text(TextKey::BytesText), kSpaceMarker,
                      IntToString(static_cast<int32_t>(bytes)));
  }
  constexpr TextKey kUnits[] = {TextKey::KBText, TextKey::MBText, TextKey::GBText};
  // The factor is 1/1024, which a double holds exactly.
  double value = static_cast<double>(bytes) * 0.0009765625;
  int64_t whole = bytes / 1024;
  for (TextKey unit : kUnits) {
    // `whole` picks the unit and `value` keeps the fraction: 1536 bytes start as 1 and 1.5,
    // `whole` drops to 0, and the KB text gets "1.5".
    whole /= 1024;
    if (whole == 0) return withMarker(texts.text(unit), kSpaceMarker, formatDecimal(texts, value));
    value *= 0.0009765625;
  }
  return withMarker(texts.text(TextKey::TBText), kSpaceMarker, formatDecimal(texts, value));
}

std::u16string formatTime(const LocalizedTextTable& texts, int64_t seconds) {
  const auto counted = [&](TextKey plural, TextKey singular, int64_t count) {
    return withMarker(textForCount(texts, plural, singular, count), kTimeMarker,
                      Int64ToString(count));
  };
  int64_t minutes = seconds / 60;
  if (minutes == 0) return counted(TextKey::SecondText, TextKey::SecondText_One, seconds);
  if (minutes / 60 != 0) return counted(TextKey::HourText, TextKey::HourText_One, minutes / 60);
  return counted(TextKey::MinuteText, TextKey::MinuteText_One, minutes);
}

std::u16string textForCount(const LocalizedTextTable& texts, TextKey plural, TextKey singular,
                            int64_t count) {
  if (count == 1) {
    std::u16string one = texts.text(singular);
    if (!one.empty()) return one;
  }
  return texts.text(plural);
}

bool holdsMarker(const std::u16string& text) { return text.find(u"@#") != std::u16string::npos; }

}  // namespace filespanel
