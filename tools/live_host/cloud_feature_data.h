// The user's feature flags as the container reports them in "UserContextData": file sync on by
// default and, when the user has private clouds, the private-cloud feature enabled with the
// entitlement service's answer as its data (a "plq-response" whose payload is the JSON array of
// the clouds). Ids are GUIDs the live host makes up; names are the person's.
#pragma once

#include <string>
#include <vector>

namespace filespanel::livehost {

struct PrivateCloud {
  std::u16string id;
  std::u16string name;
};

// The "feature-response" document for a user with these private clouds (none: only file sync).
std::u16string userFeatureFlags(const std::vector<PrivateCloud>& privateClouds);

// Private clouds named `names`, each with a fresh id.
std::vector<PrivateCloud> privateCloudsNamed(const std::vector<std::u16string>& names);

}  // namespace filespanel::livehost
