// Opens a web address in the user's browser through the opener command, with the system's own
// query parameters added ("mv=product&mv2=hubc").
#pragma once

#include <string>

namespace filespanel {

// The address with the parameters added: "?" first when it has no query, "&" when it has one
// that does not end in "?", nothing after a final "?". They go before a "#fragment".
std::u16string addBrowserQueryParameters(const std::u16string& address);

// True for an absolute URL: a scheme (a letter, then letters, digits, "+", "-" or "."), ":",
// and more text, with no spaces or control characters anywhere.
bool isAbsoluteUrl(const std::u16string& address);

// False for an empty address or one that is not an absolute URL; otherwise hands the address
// with the parameters to the opener and answers whether it started.
bool openUrlInBrowser(const std::u16string& address);

}  // namespace filespanel
