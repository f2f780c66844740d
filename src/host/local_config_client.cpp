/*
 * Learns the configuration file's path from the preferences extension, parses that file and merges
 * its named values into config_, from which lookups are answered. Lookups find nothing until a
 * load has succeeded. Sending and parsing happen before mutex_ is taken, so a slow reply does not
 * block readers.
 */
#include "host/local_config_client.h"

#include "foundation/payload_builder.h"
#include "foundation/xml_parser.h"
#include "host/preference_requests.h"

namespace filespanel {

LocalConfigClient::LocalConfigClient(const HostCallbacks* callbacks, std::u16string ownId,
                                     std::u16string ownVersion, std::u16string ownInstanceId)
    : prefs_(callbacks, std::move(ownId), std::move(ownVersion), std::move(ownInstanceId),
             kPrefsAppletId, kPrefsAppletVersion) {}

bool LocalConfigClient::requestLocalConfigPath(std::u16string& reply) {
  PayloadBuilder builder(u"k7prefs");
  builder.add(u"appID", kApplicationId);
  std::u16string payload = builder.finish();
  // An empty payload marks a failed build; nothing is sent then and `reply` keeps its old content.
  if (payload.empty()) return false;
  reply = prefs_.sendRequest(u"GetLocalConfigXmlPath", payload, 0, 0);
  return true;
}

bool LocalConfigClient::loadLocalConfig() {
  std::u16string reply;
  if (!requestLocalConfigPath(reply)) return false;
  XMLParser replyParser;
  std::u16string path;
  if (!replyParser.initWithXMLString(reply) ||
      !replyParser.stringValueForXQuery(u"//output", path) || path.empty()) {
    return false;
  }
  XMLParser file;
  if (!file.initWithXMLPath(path)) return false;

  // Collected locally first, so the early returns above leave config_ untouched and readers see
  // the whole merge at once.
  Namespaces loaded;
  long count = 0;
  XMLNodeList namespaces = file.getNodeListForXQuery(u"//K7Config/config/namespace", count);
  for (long i = 0; i < count; ++i) {
    XMLNode element = file.getNodeAtIndexFromNodeList(namespaces, i);
    XMLTextMap attributes = file.getAttrsMapOfNode(element);
    auto name = attributes.find(u"name");
    if (name == attributes.end()) continue;
    long entryCount = 0;
    XMLNodeList entries = file.getChildNodesOfNode(element, entryCount);
    if (entryCount == 0) continue;
    // Elements that repeat a namespace name share one map here, so their entries are combined.
    auto& values = loaded[name->second];
    for (long j = 0; j < entryCount; ++j) {
      XMLNode entry = file.getNodeAtIndexFromNodeList(entries, j);
      std::u16string value;
      // Skipped before the key is claimed, so an empty entry does not stop a later one with the
      // same name from supplying the value.
      if (!file.getNodeXMLString(entry, value) || value.empty()) continue;
      XMLTextMap entryAttributes = file.getAttrsMapOfNode(entry);
      values.emplace(entryAttributes[u"name"], std::move(value));  // the first value stays
    }
  }
  MutexLock lock(mutex_);
  for (auto& [space, values] : loaded) {
    auto& target = config_[space];
    // emplace leaves an existing key alone: if "a" is already "1", a repeated load that reads "2"
    // keeps "1" and adds only the new keys.
    for (auto& [key, value] : values) target.emplace(key, std::move(value));
  }
  return true;
}

std::u16string LocalConfigClient::getConfigValue(const std::u16string& nameSpace,
                                                 const std::u16string& key) const {
  MutexLock lock(mutex_);
  auto space = config_.find(nameSpace);
  if (space == config_.end()) return std::u16string();
  auto value = space->second.find(key);
  return value == space->second.end() ? std::u16string() : value->second;
}

}  // namespace filespanel
