// The two parts of a sync folder's path that the folder dialogs show: the folder's own name and
// the location it sits in.
#pragma once

#include <string>

namespace filespanel {

struct SyncFolderPathParts {
  std::u16string name;      // the last component
  std::u16string location;  // the path without trailing separators and without its last component
};

SyncFolderPathParts splitSyncFolderPath(const std::u16string& path);

}  // namespace filespanel
