#include "sync/status_processor.h"

#include "foundation/text_order.h"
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
  const std::optional<int32_t> driftwellState = stateManager_.apply(cloudId, major, minor);
  if (!driftwellState) return false;
  const std::u16string preference = preferences_.syncPreference(cloudId);
  const bool syncOn = sameText(preference, u"on");
  const std::u16string active = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // The state the rule stored is the one carried on: reading it back from the record would only
  // find what this status wrote, unless another thread's update raced in between, whose own
  // settle shows it.
  setDriftwellState(states_, callbacks_, cloudId, *driftwellState, syncOn, preference, active);
  ports_.view->settleStatus(*driftwellState, status, cloudId, StatusReadings{preference, active});
  return true;
}

}  // namespace filespanel
