// The process barrier of process_barrier.h through FlushProcessWriteBuffers, which every
// supported Windows has and which cannot fail.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "foundation/process_barrier.h"

namespace filespanel {

bool processBarrierAvailable() { return true; }

bool processBarrier() {
  ::FlushProcessWriteBuffers();
  return true;
}

}  // namespace filespanel
