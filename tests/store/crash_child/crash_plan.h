// What the crash child does and what the crash test prepares and checks, shared by both: the
// operations a power cut may interrupt, and the clouds and folders they work on.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace filespanel::testing::crash {

// The child writes this line once it is about to start the operation, so the kill lands in it.
inline constexpr const char* kStarting = "starting\n";

// Opening a version-1 file, which migrates it version by version.
inline constexpr const char* kMigration = "migration";
// A first sign-in with many new clouds beside one the store already has.
inline constexpr const char* kSignIn = "sign-in";
// Moving the folders of three clouds to a location the user chose.
inline constexpr const char* kFolderMove = "folder-move";

inline constexpr const char16_t* kUserId = u"me";
inline constexpr const char16_t* kKnownCloud = u"5C2A8A0E-0000-4000-8000-00000000ACE1";
inline constexpr int kNewClouds = 30;

inline std::u16string newCloudId(int i) {
  std::u16string id = u"5C2A8A0E-0000-4000-8000-0000000010";
  id += static_cast<char16_t>(u'0' + i / 10);
  id += static_cast<char16_t>(u'0' + i % 10);
  return id;
}

// The clouds of the sign-in: the known one, the public one and the new ones, id to name.
inline std::map<std::u16string, std::u16string> signInClouds() {
  std::map<std::u16string, std::u16string> clouds = {
      {kKnownCloud, u"Acme"}, {u"00000000-0000-0000-0000-000000000000", u"Tessary"}};
  for (int i = 0; i < kNewClouds; ++i) clouds[newCloudId(i)] = u"Cloud " + newCloudId(i);
  return clouds;
}

// The clouds whose folders move, each with its folder name.
inline std::vector<std::pair<std::u16string, std::string>> movedClouds() {
  return {{u"5C2A8A0E-0000-4000-8000-0000000000A1", "Tessary Files (One)"},
          {u"5C2A8A0E-0000-4000-8000-0000000000A2", "Tessary Files (Two)"},
          {u"5C2A8A0E-0000-4000-8000-0000000000A3", "Tessary Files (Three)"}};
}

inline std::filesystem::path moveTarget(const std::filesystem::path& home) {
  return home / "chosen";
}

}  // namespace filespanel::testing::crash
