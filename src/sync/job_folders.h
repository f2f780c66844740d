// JobFolders: what creating or restarting a sync job needs from the folder manager — the cloud's
// sync folder, created (with its favorite) when it is missing. The controller's folder manager
// implements it; the job requests keep no reference to it beyond one call.
#pragma once

#include <string>

namespace filespanel {

class JobFolders {
 public:
  virtual ~JobFolders() = default;
  // The cloud's sync folder in `path`, created when missing; false when it cannot be had.
  virtual bool ensureSyncFolder(const std::u16string& cloudId, std::u16string& path) = 0;
};

}  // namespace filespanel
