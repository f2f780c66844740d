/*
 * Checks that an address is an absolute URL, inserts fixed query parameters ahead of its fragment,
 * converts the result to UTF-8 and hands it to the opener; a failed check or conversion returns
 * false before anything is launched.
 */
#include "foundation/url_opener.h"

#include "foundation/log_sink.h"
#include "foundation/opener.h"
#include "foundation/text_utils.h"

namespace filespanel {
namespace {

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool isAbsoluteUrl(const std::u16string& address) {
  if (address.empty() || !isAsciiLetter(address[0])) return false;
  size_t colon = 1;
  while (colon < address.size() &&
         (isAsciiLetter(address[colon]) || isAsciiDigit(address[colon]) || address[colon] == u'+' ||
          address[colon] == u'-' || address[colon] == u'.')) {
    ++colon;
  }
  // Needs text after the colon, so "http:" fails here, as does "a/b:c", where the scan stops at
  // "/".
  if (colon >= address.size() || address[colon] != u':' || colon + 1 == address.size()) {
    return false;
  }
  for (char16_t c : address) {
    if (c <= u' ' || c == 0x7F) return false;
  }
  return true;
}

std::u16string addBrowserQueryParameters(const std::u16string& address) {
  const size_t hash = address.find(u'#');
  // Splitting first keeps a "?" inside the fragment from counting as a query: "x:/a#b?c" becomes
  // "x:/a?mv=product&mv2=hubc#b?c". Without a "#", substr takes the whole address.
  std::u16string base = address.substr(0, hash);
  const std::u16string fragment = hash == std::u16string::npos ? u"" : address.substr(hash);
  if (base.find(u'?') == std::u16string::npos) {
    base += u'?';
  } else if (base.back() != u'?') {
    base += u'&';
  }
  return base + u"mv=product&mv2=hubc" + fragment;
}

bool openUrlInBrowser(const std::u16string& address) {
  if (!isAbsoluteUrl(address)) {
    logUtility(kLogWarning, u"FileUtils", u"Refused to open '%s': not an absolute URL", address);
    return false;
  }
  std::string bytes;
  // Text that does not convert to UTF-8 returns false without a log line.
  if (!NativeToUTF8(addBrowserQueryParameters(address), bytes, nullptr)) return false;
  return launchOpener(bytes);
}

}  // namespace filespanel
