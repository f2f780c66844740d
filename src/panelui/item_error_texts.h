// The texts a sync engine's item error shows in the error list: a title and a description chosen
// by the error's code and type, a link that leads to the file's folder or to the web, and the
// file and folder names filled into the title.
#pragma once

#include <optional>
#include <string>

#include "localization/text_keys.h"

namespace filespanel {

// What the error's code and type decide. A text left empty by the rule stays as it was (empty
// for an engine's error).
struct ItemErrorTextKeys {
  std::optional<TextKey> title;
  std::optional<TextKey> description;
  TextKey linkText = TextKey::FileErr_Link_ViewInFolder;
};

// `isFileLocal` is whether the error is about a file on this machine.
ItemErrorTextKeys itemErrorTextKeys(const std::u16string& code, const std::u16string& type,
                                    bool isFileLocal);

// `title` with "@#<fileName>@#" replaced by the last component of `path` and "@#<folderName>@#"
// by the last component of the folder holding it, each with ":" shown as "/".
std::u16string fillItemErrorTitle(std::u16string title, const std::u16string& path);

}  // namespace filespanel
