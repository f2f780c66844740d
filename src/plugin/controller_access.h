// The entry points reach the one panel controller through this accessor. It is defined by the
// controller subsystem, which keeps the frame free of any dependency on it.
#pragma once

#include <memory>

#include "plugin/process_message_manager.h"

namespace filespanel {

// The current controller, created on first use (thread-safe). A delivery keeps its share until it
// returns.
std::shared_ptr<ProcessMessageManager> currentControllerManager();

}  // namespace filespanel
