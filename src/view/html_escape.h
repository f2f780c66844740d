// The HTML escaping of the texts the panel UI shows: ampersand, double quote, apostrophe and the
// two angle brackets become entities in one pass; every other character passes unchanged.
#pragma once

#include <string>

namespace filespanel {

std::u16string htmlEscape(const std::u16string& text);

}  // namespace filespanel
