// The names of sync folders: one per cloud ("Tessary Files", or "Tessary Files (<cloud name>)"),
// and the name a folder of another user of this machine is given when it is moved aside.
//
// A cloud's name and a user's e-mail come from outside (the feature payload, the local store) and
// end up in folder names, so each is first made safe to stand inside one path component: every
// "/", control character (C0, DEL, C1, line and paragraph separators) and unpaired surrogate is
// replaced by "_". A name that is already safe is used exactly as given.
#pragma once

#include <string>

namespace filespanel {

inline constexpr const char16_t* kSyncFolderBaseName = u"Tessary Files";

// `text` with every character that cannot stand inside a path component replaced by "_".
std::u16string safeNamePart(const std::u16string& text);

// "Tessary Files" for a cloud named exactly "Tessary", else "Tessary Files (<name>)". An empty name
// gives an empty result: there is no folder name without a cloud name.
std::u16string syncFolderNameForCloud(const std::u16string& cloudName);

// The folder name of a given cloud: "Tessary Files" for the public cloud, whatever its name, and
// "Tessary Files (<name>)" for every other cloud, so that no other cloud can take the public
// cloud's folder. A cloud without a name is named after its id.
std::u16string syncFolderNameForCloudId(const std::u16string& cloudId,
                                        const std::u16string& cloudName);

// The same followed by " (<cloud id>)": the name each of two clouds gets when their names would
// give them the same folder.
std::u16string syncFolderNameWithCloudId(const std::u16string& cloudId,
                                         const std::u16string& cloudName);

// "<e-mail> <folder name>", followed by " (enterprise)" for the account types "type2" and "type3".
// An empty e-mail is replaced by "Unknown user", so the name always differs from `folderName`.
std::u16string otherUserFolderName(const std::u16string& email, const std::u16string& folderName,
                                   const std::u16string& accountType);

}  // namespace filespanel
