// CloudRecord: one cloud of the user as the entitlement service describes it, every field the
// text read from the cloud's JSON object (empty when absent).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "foundation/text_order.h"

namespace filespanel {

inline constexpr const char16_t* kPublicCloudIdentifier = u"00000000-0000-0000-0000-000000000000";

// Whether `cloudId` is the public cloud's id, compared as bytes: the status road asks it of
// every status.
inline bool isPublicCloudId(std::u16string_view cloudId) {
  static constexpr std::u16string_view kPublic = kPublicCloudIdentifier;
  return sameText(cloudId, kPublic);
}

struct CloudRecord {
  std::u16string name;
  std::u16string etag;
  std::u16string isPrivate;
  std::u16string assetStorageUri;
  std::u16string filesSyncUri;
  std::u16string fileViewUri;
  std::u16string filesStorageUri;
  std::u16string jumpTargetClientId;
  std::u16string quota;
  std::u16string jump;
  std::u16string sharelink;
  std::u16string jumpTargetScope;

  bool operator==(const CloudRecord&) const = default;
};

// Keyed by cloud id; keys compare by UTF-16 code unit.
using CloudMap = std::map<std::u16string, CloudRecord>;

}  // namespace filespanel
