// The process barrier of process_barrier.h through membarrier(2), in its private expedited form:
// it interrupts only the CPUs that run a thread of this process.
#include "foundation/process_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace filespanel {
namespace {

long membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

bool registerForBarrier() {
  const long commands = membarrier(MEMBARRIER_CMD_QUERY);
  if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

}  // namespace

bool processBarrierAvailable() {
  static const bool registered = registerForBarrier();
  return registered;
}

bool processBarrier() {
  return processBarrierAvailable() && membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

}  // namespace filespanel
