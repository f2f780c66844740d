#include "cloud/cloud_payload_reader.h"

#include <json/json.h>

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include "foundation/text_utils.h"

namespace filespanel {
namespace {

// Member paths that are walked; intermediate objects lead to the leaves of the record.
constexpr std::array<std::string_view, 21> kWalkedPaths = {
    ".id",
    ".etag",
    ".private",
    ".name",
    ".features",
    ".features.assets",
    ".features.assets.storage",
    ".features.assets.storage.uri",
    ".features.files",
    ".features.files.sync",
    ".features.files.sync.uri",
    ".features.files.view",
    ".features.files.view.uri",
    ".features.files.storage",
    ".features.files.storage.uri",
    ".parameters",
    ".parameters.quota",
    ".parameters.jump",
    ".parameters.sharelink",
    ".parameters.jumpTargetClientId",
    ".parameters.jumpTargetScope",
};

// Paths must match in full, and each parent object needs its own entry: without ".features.files"
// the sync, view and storage addresses would never be reached.
bool isWalked(const std::string& path) {
  for (std::string_view p : kWalkedPaths) {
    if (p == path) return true;
  }
  return false;
}

// The pointer leads into r and is valid only as long as r is. Intermediate objects and ".id" have
// no field and give null; visitCloud handles the id itself.
std::u16string* fieldFor(const std::string& path, CloudRecord& r) {
  if (path == ".name") return &r.name;
  if (path == ".etag") return &r.etag;
  if (path == ".private") return &r.isPrivate;
  if (path == ".features.assets.storage.uri") return &r.assetStorageUri;
  if (path == ".features.files.sync.uri") return &r.filesSyncUri;
  if (path == ".features.files.view.uri") return &r.fileViewUri;
  if (path == ".features.files.storage.uri") return &r.filesStorageUri;
  if (path == ".parameters.jumpTargetClientId") return &r.jumpTargetClientId;
  if (path == ".parameters.quota") return &r.quota;
  if (path == ".parameters.jump") return &r.jump;
  if (path == ".parameters.sharelink") return &r.sharelink;
  if (path == ".parameters.jumpTargetScope") return &r.jumpTargetScope;
  return nullptr;
}

std::u16string scalarText(const Json::Value& value) {
  switch (value.type()) {
    case Json::stringValue:
      return UTF8ToNative(value.asString());
    case Json::booleanValue:
      return value.asBool() ? u"true" : u"false";
    case Json::intValue:
      return Int64ToString(value.asLargestInt());
    case Json::uintValue: {
      // Unsigned values can exceed the signed 64-bit range, so they bypass Int64ToString. The
      // digits are ASCII and can be widened one by one.
      std::string digits = std::to_string(value.asLargestUInt());
      return std::u16string(digits.begin(), digits.end());
    }
    case Json::realValue: {
      char buffer[400];
      // Three decimals are always written, so 1.5 becomes "1.500". The largest double needs 309
      // digits before the point, which fits the buffer.
      int n = std::snprintf(buffer, sizeof buffer, "%.3f", value.asDouble());
      if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return u"";
      return std::u16string(buffer, buffer + n);
    }
    default:
      return u"";
  }
}

// One cloud object, or one of the objects that lead to its leaves. `path` is one buffer for the
// whole walk, grown and cut back per member, and members are read in place in the object's
// (sorted) order, so a cloud costs no copies of its member names.
void visitCloud(const Json::Value& value, std::string& path, std::u16string& id,
                CloudRecord& record) {
  if (value.isObject()) {
    const size_t length = path.size();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const char* end = nullptr;
      const char* name = it.memberName(&end);
      path.append(1, '.').append(name, end);
      if (isWalked(path)) visitCloud(*it, path, id, record);
      path.resize(length);
    }
    return;
  }
  if (value.isArray()) return;  // only the top level lists clouds
  if (path == ".id") {
    id = scalarText(value);
  } else if (std::u16string* field = fieldFor(path, record)) {
    *field = scalarText(value);
  }
}

}  // namespace

bool readCloudPayload(const std::string& utf8Json, CloudMap& clouds) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["strictRoot"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(utf8Json.data(), utf8Json.data() + utf8Json.size(), &root, &errors)) {
      return false;
    }
  } catch (const std::exception&) {
    return false;  // the reader throws past its nesting limit
  }
  if (!root.isArray()) return true;
  std::string path;
  for (const Json::Value& element : root) {
    std::u16string id;
    CloudRecord record;
    path.clear();
    visitCloud(element, path, id, record);
    // The empty id means "no cloud" everywhere else, so an element without one is no cloud.
    if (!id.empty()) clouds.emplace(std::move(id), std::move(record));
  }
  return true;
}

}  // namespace filespanel
