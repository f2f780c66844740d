/*
 * Answers the container's localization requests from dictionaries kept per folder. Each request is
 * parsed as XML, its folder's dictionary is found or loaded, and a reply is built with one element
 * for each requested key, in request order. Text is converted to UTF-8 for pugixml and back to
 * UTF-16 for the maps and the reply.
 */
#include "localization_peer.h"

#include <iostream>
#include <pugixml.hpp>
#include <sstream>

#include "log_format.h"

namespace filespanel::standin {

namespace {

// Cuts at the "=" first, so a "/" inside the default text is not taken for the end of the prefix:
// "app/menu/Open=Open/Close" becomes "app/menu/Open", then "Open".
std::u16string keyName(const std::u16string& key) {
  std::u16string name = key.substr(0, key.find(u'='));
  size_t slash = name.rfind(u'/');
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

std::u16string fallbackText(const std::u16string& key) {
  size_t equals = key.find(u'=');
  return equals == std::u16string::npos ? key : key.substr(equals + 1);
}

}  // namespace

// The caller must hold mutex_. The returned reference stays valid when other folders are added,
// because std::map does not move its elements.
const LocalizationPeer::Dictionary& LocalizationPeer::dictionaryAt(const std::u16string& folder) {
  auto found = dictionaries_.find(folder);
  if (found != dictionaries_.end()) return found->second;
  // The entry is made before the file is read, so a folder whose file fails to load keeps an empty
  // dictionary and is not tried again; its keys then get their fallback text.
  Dictionary& dictionary = dictionaries_[folder];
  std::string path = toDisplayUtf8(folder) + "/en_US.xml";
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) {
    std::cerr << "localization stand-in: no dictionary at " << path << "\n";
    return dictionary;
  }
  for (pugi::xml_node text : doc.child("dictionary").children("text")) {
    dictionary[fromUtf8(text.attribute("name").value())] = fromUtf8(text.text().get());
  }
  return dictionary;
}

std::optional<std::u16string> LocalizationPeer::answer(const OutgoingMessage& message) {
  if (message.targetId != u"LocManager_CoreExt" || message.name != u"LocalizeData") {
    return std::nullopt;
  }
  pugi::xml_document request;
  std::string data = toDisplayUtf8(message.data);
  // An empty string still counts as an answer, so the host stops asking other peers; std::nullopt
  // would let it go on.
  if (!request.load_buffer(data.data(), data.size())) return std::u16string();
  pugi::xml_node localize = request.child("localize");
  std::u16string folder = fromUtf8(localize.child("path").text().get());

  pugi::xml_document reply;
  pugi::xml_node answers = reply.append_child("localizedData");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Dictionary& dictionary = dictionaryAt(folder);
    for (pugi::xml_node item : localize.child("localizeData").children("data")) {
      std::u16string key = fromUtf8(item.text().get());
      auto entry = dictionary.find(keyName(key));
      std::u16string text = entry != dictionary.end() ? entry->second : fallbackText(key);
      pugi::xml_node answer = answers.append_child("data");
      // The key goes back exactly as it was asked, prefix and default included, not as the short
      // name used for the lookup.
      answer.append_attribute("toLocalize").set_value(item.text().get());
      answer.text().set(toDisplayUtf8(text).c_str());
    }
  }
  std::ostringstream out;
  reply.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return fromUtf8(out.str());
}

}  // namespace filespanel::standin
