// StatusProcessor: "process one status" — runs the rules for one dequeued status, derives the
// view state from the cloud's sync preference, and hands the result to the view update (the
// `ViewUpdates` port, which the view subsystem answers). Shared between handler threads; holds no
// state of its own.
#pragma once

#include <cstdint>
#include <string>

#include "cloud/cloud_model.h"
#include "plugin/host_callbacks.h"
#include "preferences/panel_preferences.h"
#include "sync/cloud_sync_state.h"
#include "sync/state_manager.h"
#include "sync/status_fields.h"
#include "sync/sync_links.h"

namespace filespanel {

class StatusProcessor {
 public:
  StatusProcessor(CloudSyncStates& states, StateManager& stateManager,
                  PanelPreferences& preferences, CloudModel& clouds, SyncLinks& ports,
                  const HostCallbacks* callbacks);

  // False when no rule matched: nothing changed and no view update follows.
  bool process(const std::u16string& cloudId, int32_t major, int32_t minor,
               const StatusFields& status);

 private:
  CloudSyncStates& states_;
  StateManager& stateManager_;
  PanelPreferences& preferences_;
  CloudModel& clouds_;
  SyncLinks& ports_;
  const HostCallbacks* callbacks_;
};

}  // namespace filespanel
