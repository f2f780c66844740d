// Finds the processes that hold files inside a folder: the files they have open (/proc/<pid>/fd)
// and the files they have mapped, such as loaded libraries (/proc/<pid>/maps). Used to explain
// why a sync folder could not be moved. Processes that cannot be inspected are skipped, and each
// process is looked at on a watcher thread with a bound, so a stalled /proc read costs at most
// that bound and never hangs the search. On Windows the same search reads the system's table of
// open handles and every process's loaded modules.
#pragma once

#include <map>
#include <string>

#include "foundation/clock.h"

namespace filespanel {

// Locked path → the holding program's image path (its executable, else its command name).
using LockReport = std::map<std::u16string, std::u16string>;

inline constexpr Milliseconds kLockProbeBound{250};
inline constexpr Milliseconds kLockWatcherEndBound{1000};

// Adds to `report` every file inside `folder` (the folder itself included) that a process holds.
// False when the folder does not exist or the processes cannot be listed.
bool findLockingProcesses(const std::u16string& folder, LockReport& report);

}  // namespace filespanel
