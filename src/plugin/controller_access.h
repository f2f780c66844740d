// The entry points reach the one panel controller through this accessor. It is defined by the
// controller subsystem, which keeps the frame free of any dependency on it.
#pragma once

#include <memory>

#include "foundation/in_flight_marks.h"
#include "plugin/process_message_manager.h"

namespace filespanel {

// The current controller, created on first use (thread-safe).
std::shared_ptr<ProcessMessageManager> currentControllerManager();

// Holds the current controller for one delivery without taking a lock or a locked instruction:
// the delivery is marked in flight on its own thread, and a controller replaced meanwhile stays
// alive until no delivery is in flight. Creates the controller on first use.
class ControllerDelivery {
 public:
  ControllerDelivery();
  ~ControllerDelivery();
  ControllerDelivery(const ControllerDelivery&) = delete;
  ControllerDelivery& operator=(const ControllerDelivery&) = delete;

  ProcessMessageManager& manager() const { return *manager_; }

 private:
  InFlightMarks::Mark& mark_;
  ProcessMessageManager* manager_;
};

}  // namespace filespanel
