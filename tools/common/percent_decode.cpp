/*
 * Decodes in a single pass, so decoded text is not read again: "%2541" gives "%41", not "A", and
 * an escape cut short at the end is copied as is.
 */
#include "percent_decode.h"

#include <cctype>

namespace filespanel::standin {

std::string percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace filespanel::standin
