#include "sync/sync_folder_path.h"

namespace filespanel {
namespace {

size_t withoutTrailingSeparators(const std::u16string& text, size_t length) {
  while (length > 1 && text[length - 1] == u'/') --length;
  return length;
}

}  // namespace

SyncFolderPathParts splitSyncFolderPath(const std::u16string& path) {
  const size_t end = withoutTrailingSeparators(path, path.size());
  const size_t slash = end == 0 ? std::u16string::npos : path.rfind(u'/', end - 1);
  SyncFolderPathParts parts;
  if (slash == std::u16string::npos) {
    parts.name.assign(path, 0, end);
    return parts;
  }
  parts.name.assign(path, slash + 1, end - slash - 1);
  // A folder right under the root keeps the root as its location.
  parts.location.assign(path, 0, slash == 0 ? 1 : withoutTrailingSeparators(path, slash));
  return parts;
}

}  // namespace filespanel
