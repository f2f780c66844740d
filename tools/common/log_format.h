// Formats the host log callback's UTF-16 printf lines ("%s" UTF-16 text, "%d", "%x", "%%"),
// and converts UTF-16 for printing. Used by the stand-in host and by the test host.
#pragma once

#include <cstdarg>
#include <string>

namespace filespanel::standin {

std::u16string formatLogLine(const char16_t* format, va_list args);

// Lenient conversions for display and scripts: an invalid sequence becomes U+FFFD.
std::string toDisplayUtf8(const std::u16string& text);
std::u16string fromUtf8(const std::string& text);

}  // namespace filespanel::standin
