#include "sync/status_processor.h"

#include "sync/set_driftwell_state.h"

namespace filespanel {

StatusProcessor::StatusProcessor(CloudSyncStates& states, StateManager& stateManager,
                                 PanelPreferences& preferences, CloudModel& clouds,
                                 SyncLinks& ports, const HostCallbacks* callbacks)
    : states_(states),
      stateManager_(stateManager),
      preferences_(preferences),
      clouds_(clouds),
      ports_(ports),
      callbacks_(callbacks) {}

bool StatusProcessor::process(const std::u16string& cloudId, int32_t major, int32_t minor,
                              const StatusFields& status) {
  if (!stateManager_.apply(cloudId, major, minor)) return false;
  const std::u16string preference = preferences_.syncPreference(cloudId);
  const bool syncOn = preference == u"on";
  const std::u16string active = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  const auto driftwellState = [&] {
    return states_.read(cloudId, [](const CloudSyncState& s) { return s.driftwellState; });
  };
  setDriftwellState(states_, callbacks_, cloudId, driftwellState(), syncOn, preference, active);
  ports_.view->updateViewState(driftwellState(), status, cloudId);
  return true;
}

}  // namespace filespanel
