// StateManager: the rules that turn a status's major and minor codes into the cloud's
// DriftwellState, and the completion step that closes a batch of file events when the engine
// reports idle/complete. Shared between handler threads; holds no state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plugin/host_callbacks.h"
#include "sync/cloud_sync_state.h"
#include "sync/file_operation_ledger.h"

namespace filespanel {

// The rule for one (major, minor) pair given the cloud's current view state: the new state, or
// nothing when no rule matches or a guard keeps the state.
std::optional<int32_t> driftwellStateForStatus(int32_t major, int32_t minor, uint32_t viewState);

class StateManager {
 public:
  // Receives the local operations of a completed batch (never an empty tally).
  using FileOperationsHandOver =
      std::function<void(const std::u16string& cloudId, const FileOperationTally&)>;

  StateManager(CloudSyncStates& states, FileOperationLedger& ledger, const HostCallbacks* callbacks,
               FileOperationsHandOver handOver);

  // True when a rule matched and the cloud's driftwellState was set (even to the value it had).
  bool apply(const std::u16string& cloudId, int32_t major, int32_t minor);

 private:
  CloudSyncStates& states_;
  FileOperationLedger& ledger_;
  const HostCallbacks* callbacks_;
  FileOperationsHandOver handOver_;
};

}  // namespace filespanel
