// The entry points reach the one panel controller through this accessor. It is defined by the
// controller subsystem, which keeps the frame free of any dependency on it.
#pragma once

#include "plugin/process_message_manager.h"

namespace filespanel {

// Created on first use (thread-safe static initialization), destroyed when the library unloads.
ProcessMessageManager& getControllerManager();

}  // namespace filespanel
