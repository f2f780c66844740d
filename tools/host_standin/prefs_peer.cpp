/*
 * Serves preference requests from an in-memory map keyed by application id and key. Each request
 * is parsed as XML and answered at once; values set here last as long as the object and are not
 * written to disk.
 */
#include "prefs_peer.h"

#include <pugixml.hpp>
#include <sstream>

#include "log_format.h"

namespace filespanel::standin {

namespace {
std::u16string childText(const pugi::xml_node& root, const char* name) {
  return fromUtf8(root.child(name).text().get());
}

// pugixml escapes the path while saving, so "a&b" comes out as "<output>a&amp;b</output>".
std::u16string outputDocument(const std::u16string& path) {
  pugi::xml_document doc;
  doc.append_child("output").text().set(toDisplayUtf8(path).c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return fromUtf8(out.str());
}
}  // namespace

PrefsPeer::PrefsPeer(const std::vector<Preference>& seed, std::u16string localConfigPath)
    : localConfigPath_(std::move(localConfigPath)) {
  // When the seed names the same pair twice, the later value wins.
  for (const Preference& p : seed) values_[{p.appId, p.name}] = p.value;
}

std::optional<std::u16string> PrefsPeer::answer(const OutgoingMessage& message) {
  if (message.targetId != u"K7Prefs_CoreExt") return std::nullopt;
  pugi::xml_document doc;
  std::string data = toDisplayUtf8(message.data);
  pugi::xml_node request;
  // After a failed parse the node stays null; pugixml reads empty text from it, so the lookups
  // below need no check of their own.
  if (doc.load_buffer(data.data(), data.size())) request = doc.child("k7prefs");
  std::u16string appId = childText(request, "appID");
  std::lock_guard<std::mutex> lock(mutex_);
  if (message.name == u"GetValue") {
    auto it = values_.find({appId, childText(request, "key")});
    // A stored empty value counts as found and is returned in place of the request's default.
    return it != values_.end() ? it->second : childText(request, "default");
  }
  if (message.name == u"SetValue") {
    // Without this check a malformed request would store a value under an empty id and key.
    if (!request) return std::u16string(u"false");
    values_[{appId, childText(request, "key")}] = childText(request, "value");
    return std::u16string(u"true");
  }
  if (message.name == u"GetLocalConfigXmlPath") return outputDocument(localConfigPath_);
  return std::nullopt;
}

}  // namespace filespanel::standin
