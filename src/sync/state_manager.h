// StateManager: the rules that turn a status's major and minor codes into the cloud's
// DriftwellState, and the completion step that closes a batch of file events when the engine
// reports idle/complete and hands its local operations to the `FileOperationsNotifier` port.
// Shared between handler threads; holds no state of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plugin/host_callbacks.h"
#include "sync/cloud_sync_state.h"
#include "sync/file_operation_ledger.h"
#include "sync/sync_links.h"

namespace filespanel {

// The rule for one (major, minor) pair given the cloud's current view state: the new state, or
// nothing when no rule matches or a guard keeps the state.
std::optional<int32_t> driftwellStateForStatus(int32_t major, int32_t minor, uint32_t viewState);

class StateManager {
 public:
  StateManager(CloudSyncStates& states, FileOperationLedger& ledger, SyncLinks& ports,
               const HostCallbacks* callbacks);

  // The driftwellState a rule set for the cloud (even to the value it had), or none when no rule
  // matched.
  std::optional<int32_t> apply(const std::u16string& cloudId, int32_t major, int32_t minor);

 private:
  CloudSyncStates& states_;
  FileOperationLedger& ledger_;
  SyncLinks& ports_;
  const HostCallbacks* callbacks_;
};

}  // namespace filespanel
