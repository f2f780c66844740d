/*
 * Copies the text unit by unit into a new string, so the entities it writes are never read again;
 * escaping a text twice, though, escapes the first round's ampersands once more.
 */
#include "view/html_escape.h"

namespace filespanel {

std::u16string htmlEscape(const std::u16string& text) {
  std::u16string escaped;
  escaped.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        escaped += u"&amp;";
        break;
      case u'"':
        escaped += u"&quot;";
        break;
      case u'\'':
        escaped += u"&apos;";
        break;
      case u'<':
        escaped += u"&lt;";
        break;
      case u'>':
        escaped += u"&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace filespanel
