// The "LocalizeData" request to the container's localization extension ("LocManager_CoreExt"
// 1.0): a "localize" document naming the panel UI applet, the dictionary path and the keys, and
// a "localizedData" reply with one "data" element per key answered.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace filespanel {

inline constexpr const char16_t* kLocalizationAppletId = u"LocManager_CoreExt";
inline constexpr const char16_t* kLocalizationAppletVersion = u"1.0";

// The request data; the empty text when it cannot be built.
std::u16string localizeDataPayload(const std::u16string& dictionaryPath,
                                   const std::vector<std::u16string>& keys);

// The answers of a reply, in document order: each "//localizedData/data" element's
// "toLocalize" attribute (empty when missing) and its text. None when the reply does not parse.
std::vector<std::pair<std::u16string, std::u16string>> readLocalizedData(
    const std::u16string& reply);

}  // namespace filespanel
