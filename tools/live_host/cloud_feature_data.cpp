/*
 * Builds the feature flags as text, from the inside out: a JSON array of the clouds, wrapped in an
 * XML answer, which is in turn carried as text inside the feature document. Each layer escapes the
 * one within it.
 */
#include "cloud_feature_data.h"

#include "guid_text.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

// `text` as a JSON string literal.
std::u16string jsonString(const std::u16string& text) {
  static const char16_t* kHex = u"0123456789abcdef";
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c < 0x20) {
      out += u"\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

}  // namespace

std::u16string userFeatureFlags(const std::vector<PrivateCloud>& privateClouds) {
  std::u16string flags =
      u"<feature-response><feature-entry id=\"com.quorvin.oobe.hub.v1.files.defaultFileSync\" "
      u"state=\"ON\"/>";
  if (!privateClouds.empty()) {
    std::u16string payload = u"[";
    for (const PrivateCloud& cloud : privateClouds) {
      // A size of 1 means only the "[" is there, so the first cloud gets no comma.
      if (payload.size() > 1) payload += u",";
      payload += u"{\"id\":" + jsonString(cloud.id) + u",\"etag\":\"1\",\"private\":true," +
                 u"\"name\":" + jsonString(cloud.name) + u"}";
    }
    payload += u"]";
    // The entitlement answer is a document of its own, carried as the entry's text.
    const std::u16string answer =
        u"<plq-response><payload>" + escapeXml(payload) + u"</payload></plq-response>";
    // The payload is escaped a second time here: "&" in a name ends up as "&amp;amp;", and a
    // reader undoes one level for each document it parses.
    flags += u"<feature-entry id=\"com.quorvin.oobe.hub.v1.tyePrivate\" state=\"ENABLED\"><data>" +
             escapeXml(answer) + u"</data></feature-entry>";
  }
  return flags + u"</feature-response>";
}

std::vector<PrivateCloud> privateCloudsNamed(const std::vector<std::u16string>& names) {
  std::vector<PrivateCloud> clouds;
  for (const std::u16string& name : names) {
    const std::u16string guid = randomGuidText();  // "{...}"; the clouds' ids go without braces
    // Drops the first and last character: "{ab}" has size 4, so two characters from index 1 give
    // "ab".
    clouds.push_back({guid.substr(1, guid.size() - 2), name});
  }
  return clouds;
}

}  // namespace filespanel::livehost
