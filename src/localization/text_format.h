// Numbers, byte sizes and durations as the panel shows them, with the localized separator and
// unit texts of the table. Values are truncated, never rounded.
#pragma once

#include <cstdint>
#include <string>

#include "localization/localized_text_table.h"

namespace filespanel {

// The integer part, then, when the first two decimals are not both zero, the separator and those
// decimals without a trailing zero: 1.5 "1.5", 1.05 "1.05", 1.999 "1.99", 2.0 "2".
std::u16string formatDecimal(const LocalizedTextTable& texts, double value);

// Bytes, KB, MB, GB or TB (steps of 1024) with the value in the decimal format.
std::u16string formatSize(const LocalizedTextTable& texts, int64_t bytes);

// Whole seconds under a minute, else whole minutes under an hour, else whole hours; one of
// them in the singular text when the dictionary has it.
std::u16string formatTime(const LocalizedTextTable& texts, int64_t seconds);

// `singular` when `count` is 1 and the dictionary holds it, else `plural`.
std::u16string textForCount(const LocalizedTextTable& texts, TextKey plural, TextKey singular,
                            int64_t count);

// Whether `text` still holds a marker ("@#<name>@#") that nothing filled, as a dictionary's
// text with markers of its own would.
bool holdsMarker(const std::u16string& text);

}  // namespace filespanel
