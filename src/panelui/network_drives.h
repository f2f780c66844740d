// NetworkDrives: whether a folder the user picked lies on a network drive, where sync folders
// cannot go. The platform's answer is the default; nothing else needs binding.
#pragma once

#include <string>

#include "foundation/file_utils.h"

namespace filespanel {

class NetworkDrives {
 public:
  virtual ~NetworkDrives() = default;
  virtual bool isOnNetworkDrive(const std::u16string& path) = 0;
};

// The file system the path (or its nearest existing folder) lies on.
class PlatformNetworkDrives : public NetworkDrives {
 public:
  bool isOnNetworkDrive(const std::u16string& path) override { return IsNetworkPath(path); }
};

}  // namespace filespanel
