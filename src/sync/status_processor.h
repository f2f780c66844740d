// StatusProcessor: "process one status" — runs the rules for one dequeued status, derives the
// view state from the cloud's sync preference, and hands the result to the view update, which
// the view subsystem provides. Shared between handler threads; holds no state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "plugin/host_callbacks.h"
#include "sync/cloud_sync_state.h"
#include "sync/state_manager.h"
#include "sync/status_fields.h"

namespace filespanel {

struct StatusProcessorHooks {
  // The cloud's stored sync preference text ("on", "off", "paused", ...).
  std::function<std::u16string(const std::u16string& cloudId)> syncPreference;
  // The cloud model's active cloud id.
  std::function<std::u16string()> activeCloudId;
  // The view update that follows a changed state: engine state, the status, cloud id.
  std::function<void(int32_t, const StatusFields&, const std::u16string&)> updateViewState;
};

class StatusProcessor {
 public:
  StatusProcessor(CloudSyncStates& states, StateManager& stateManager,
                  const HostCallbacks* callbacks, StatusProcessorHooks hooks);

  // False when no rule matched: nothing changed and no view update follows.
  bool process(const std::u16string& cloudId, int32_t major, int32_t minor,
               const StatusFields& status);

 private:
  CloudSyncStates& states_;
  StateManager& stateManager_;
  const HostCallbacks* callbacks_;
  StatusProcessorHooks hooks_;
};

}  // namespace filespanel
