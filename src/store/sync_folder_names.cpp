/*
 * Builds folder names from cloud names, cloud ids and e-mail addresses, with string functions that
 * keep no state. Text from outside goes through safeNamePart before withSuffix puts it in
 * brackets, and syncFolderNameWithCloudId adds a second bracket to what syncFolderNameForCloudId
 * returns.
 */
#include "store/sync_folder_names.h"

#include "store/file_sync_data_manager.h"

namespace filespanel {
namespace {

bool isUnsafe(char16_t c) {
  return c == u'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string withSuffix(const std::u16string& part) {
  return std::u16string(kSyncFolderBaseName) + u" (" + part + u")";
}

}  // namespace

std::u16string safeNamePart(const std::u16string& text) {
  std::u16string safe = text;
  for (size_t i = 0; i < safe.size(); ++i) {
    const char16_t c = safe[i];
    // The bounds test comes before the look at the next unit, so a high surrogate in last place is
    // not read past and falls through to be replaced.
    if (isHighSurrogate(c) && i + 1 < safe.size() && isLowSurrogate(safe[i + 1])) {
      ++i;  // a whole pair stays
    } else if (isUnsafe(c) || isHighSurrogate(c) || isLowSurrogate(c)) {
      // One unit replaces one unit, so the length stays the same: "a/b" becomes "a_b".
      safe[i] = u'_';
    }
  }
  return safe;
}

std::u16string syncFolderNameForCloud(const std::u16string& cloudName) {
  if (cloudName.empty()) return {};
  if (cloudName == u"Tessary") return kSyncFolderBaseName;
  return withSuffix(safeNamePart(cloudName));
}

std::u16string syncFolderNameForCloudId(const std::u16string& cloudId,
                                        const std::u16string& cloudName) {
  if (cloudId == kPublicCloudId) return kSyncFolderBaseName;
  // A non-public cloud named "Tessary" gives "Tessary Files (Tessary)" here, while
  // syncFolderNameForCloud would give it the bare base name.
  return withSuffix(safeNamePart(cloudName.empty() ? cloudId : cloudName));
}

std::u16string syncFolderNameWithCloudId(const std::u16string& cloudId,
                                         const std::u16string& cloudName) {
  return syncFolderNameForCloudId(cloudId, cloudName) + u" (" + safeNamePart(cloudId) + u")";
}

std::u16string otherUserFolderName(const std::u16string& email, const std::u16string& folderName,
                                   const std::u16string& accountType) {
  std::u16string name = email.empty() ? u"Unknown user" : safeNamePart(email);
  name += u" " + folderName;
  if (accountType == u"type2" || accountType == u"type3") name += u" (enterprise)";
  return name;
}

}  // namespace filespanel
