/*
 * Runs one status through the rules and, if a rule set the state, derives the view state from the
 * cloud's preference and the active cloud before calling the view update.
 */
#include "sync/status_processor.h"

#include "sync/set_driftwell_state.h"

namespace filespanel {

StatusProcessor::StatusProcessor(CloudSyncStates& states, StateManager& stateManager,
                                 const HostCallbacks* callbacks, StatusProcessorHooks hooks)
    : states_(states),
      stateManager_(stateManager),
      callbacks_(callbacks),
      hooks_(std::move(hooks)) {}

bool StatusProcessor::process(const std::u16string& cloudId, int32_t major, int32_t minor,
                              const StatusFields& status) {
  if (!stateManager_.apply(cloudId, major, minor)) return false;
  const std::u16string preference = hooks_.syncPreference ? hooks_.syncPreference(cloudId) : u"";
  // Only this exact text counts as on; a missing hook gives an empty preference and so false.
  const bool syncOn = preference == u"on";
  const std::u16string active = hooks_.activeCloudId ? hooks_.activeCloudId() : u"";
  const auto driftwellState = [&] {
    return states_.read(cloudId, [](const CloudSyncState& s) { return s.driftwellState; });
  };
  setDriftwellState(states_, callbacks_, cloudId, driftwellState(), syncOn, preference, active);
  // The state is read afresh, so the hook gets what is stored after setDriftwellState, not the
  // value passed to it.
  if (hooks_.updateViewState) hooks_.updateViewState(driftwellState(), status, cloudId);
  return true;
}

}  // namespace filespanel
