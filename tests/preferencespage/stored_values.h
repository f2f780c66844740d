// StoredValues: the container's preferences extension as the tests need it — "GetValue" answers
// the value a test stored (or the request's default) and "SetValue" stores, both keyed by the
// key alone. Combined with another responder, it answers only what it recognises. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/xml_parser.h"
#include "recording_host.h"

namespace filespanel::testing {

class StoredValues {
 public:
  void set(const std::u16string& key, const std::u16string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
  }
  std::optional<std::u16string> get(const std::u16string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional<std::u16string>(it->second);
  }
  std::optional<std::u16string> answer(const RecordedMessage& m) {
    if (m.targetId != u"K7Prefs_CoreExt") return std::nullopt;
    XMLParser parser;
    std::u16string key, value;
    if (!parser.initWithXMLString(m.data)) return std::nullopt;
    parser.stringValueForXQuery(u"/k7prefs/key", key);
    if (m.name == u"SetValue") {
      parser.stringValueForXQuery(u"/k7prefs/value", value);
      set(key, value);
      return u"";
    }
    if (m.name != u"GetValue") return std::nullopt;
    if (std::optional<std::u16string> stored = get(key)) return stored;
    parser.stringValueForXQuery(u"/k7prefs/default", value);
    return value;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::u16string, std::u16string> values_;
};

}  // namespace filespanel::testing
