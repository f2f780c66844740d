// Text and encoding helpers shared by every subsystem.
//
// UTF-16 is the system's inner encoding; UTF-8 appears only at SQLite, JSON, base64 and the XML
// library. The conversions are strict: an invalid sequence is a failure, never silently replaced.
// Failures are logged at level 40 with tag "StringUtils". No function keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filespanel/plugin.h"

namespace filespanel {

// Converts up to the first NUL. On failure the output is left unchanged. `logger`, when given,
// receives the failure line instead of the installed utility sink.
bool NativeToUTF8(const std::u16string& input, std::string& output, LogFn logger = nullptr);
bool UTF8ToNative(const std::string& input, std::u16string& output, LogFn logger = nullptr);
// The same over `size` units or bytes at `input`, which need not end with a NUL.
bool NativeToUTF8(const char16_t* input, size_t size, std::string& output, LogFn logger = nullptr);
bool UTF8ToNative(const char* input, size_t size, std::u16string& output, LogFn logger = nullptr);

// The units before the first NUL, as std::char_traits<char16_t>::length counts them, eight at a
// time where the machine has SSE2.
size_t textLength(const char16_t* text);

// Convenience forms: the converted text, or an empty one on failure.
std::string NativeToUTF8(const std::u16string& input);
std::u16string UTF8ToNative(const std::string& input);

// Standard base64 in MIME lines of 76 characters joined by "\r\n", appended to `output`.
bool utilEncodeDataInBase64(const unsigned char* data, size_t count, std::string& output);

// A fresh GUID in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
bool CreateGUIDString(std::u16string& output);

std::u16string IntToString(int32_t value);
std::u16string Int64ToString(int64_t value);

// Decimal (leading blanks, optional sign, digits up to the first non-digit; saturating) or, with a
// "0x"/"0X" prefix, hexadecimal; anything malformed gives 0.
int64_t StringToInt64(const std::u16string& text);

// Percent-encodes every UTF-8 byte but ASCII letters, digits and "~-_."; false for an empty text.
bool UrlEncode(std::u16string& text);

std::u16string ByteToHex(uint8_t byte);

// Replaces every occurrence, resuming after each inserted replacement.
// A literal search or replacement is read where it is, not copied into a string first.
void ReplaceAll(std::u16string& text, std::u16string_view search, std::u16string_view replacement);

// Every delimiter ends a piece; a non-empty input always yields the piece after the last one.
size_t SplitString(const std::u16string& text, const std::u16string& delimiter,
                   std::vector<std::u16string>& pieces);

// Upper-cases "a" to "z" only.
std::u16string ToUpperCase(const std::u16string& text);

std::vector<int64_t> ParseVersion(const std::u16string& version);

// 1 when `a` is lower than `b`, -1 when higher, 0 when equal; more pieces count as higher.
int CompareVersions(const std::u16string& a, const std::u16string& b);

}  // namespace filespanel
