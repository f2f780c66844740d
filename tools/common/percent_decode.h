// Decodes "%XX" escapes of an address or a form; a "%" not followed by two hexadecimal digits
// stays as it is.
#pragma once

#include <string>

namespace filespanel::standin {

std::string percentDecode(const std::string& text);

}  // namespace filespanel::standin
