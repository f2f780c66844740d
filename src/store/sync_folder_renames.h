// Moving a sync folder out of the way and onto its new path, without ever replacing what is there:
// an occupied path is given an "(archived) (n)" name instead, and a rename that fails is retried
// once after 500 ms before the processes holding files under the folder are reported. Log lines
// use the tag "FileSyncUtils".
#pragma once

#include <string>

#include "foundation/clock.h"

namespace filespanel {

inline constexpr int kMaxArchiveNumber = 100;
inline constexpr Milliseconds kRenameRetryDelay{500};

// "<path> (archived) (n)" for the first n from 1 at which nothing exists; the name with 100 when
// every earlier one is taken, whether it exists or not.
std::u16string archivedPathFor(const std::u16string& path);

// Moves the folder at `path` to the first free archived name (1 to 100); false when none took it.
bool archiveFolder(const std::u16string& path);

// Moves `source` to `destination`. When the destination is taken, the source goes to the
// destination's archived name instead; `finalPath` says where it went. False when the source
// could not be moved: the caller may copy and delete.
bool renamePathToPath(const std::u16string& source, const std::u16string& destination,
                      std::u16string& finalPath);

}  // namespace filespanel
