#include "sync/set_driftwell_state.h"

#include "cloud/cloud_record.h"
#include "foundation/log_sink.h"

namespace filespanel {
namespace {

uint32_t viewForSyncOn(uint32_t currentView, int32_t state) {
  switch (state) {
    case DriftwellStateSignedIn:
    case DriftwellStateWelcome:
    case DriftwellStateGoingOnline:
    case DriftwellStateOnline:
      return FA_STATE_NOT_SYNCED;
    case DriftwellStateSyncOk:
      return FA_STATE_SYNCED;
    case DriftwellStateSyncing:
    case DriftwellStateAnalyzing:
    case DriftwellStateNotYetAnalyzed:
      return FA_STATE_SYNCING;
    case DriftwellStateSyncDisabled:
    case DriftwellStateSyncStopped:
    case DriftwellStatePaused:
      return (currentView & kViewMaskPausedOrOff) != 0 ? FA_STATE_SYNCING : currentView;
    // No keyword of the engine gives this state: it stands for the engine's process having
    // ended, when nothing syncs whatever the view showed before.
    case DriftwellStateStopped:
      return FA_STATE_SYNC_ERROR;
    case DriftwellStateMigrating:
      return FA_STATE_MIGRATING;
    default:
      if (state < DriftwellStateSignedIn || state > DriftwellStateFailure) {
        return FA_STATE_UNDEFINED;
      }
      return FA_STATE_SYNC_ERROR;
  }
}

}  // namespace

ViewStateDecision decideViewState(uint32_t currentView, int32_t state, bool syncOn,
                                  const std::u16string& preference, bool publicCloudActive,
                                  int64_t totalSpace, int64_t usedSpace) {
  ViewStateDecision decision;
  uint32_t view = currentView;
  if (!syncOn) {
    view = preference == u"paused" ? FA_STATE_SYNC_PAUSED : FA_STATE_SYNC_OFF;
    decision.logLines[decision.logLineCount++] = {
        u"Inside setDriftwellState: changing viewstate based on sync status from Driftwell: %s",
        view};
  } else {
    view = viewForSyncOn(currentView, state);
  }
  if (publicCloudActive) {
    if ((totalSpace <= 0 || usedSpace <= 0) && (view & kViewMaskSyncedOrSyncing) != 0) {
      view = FA_STATE_NOT_SYNCED;
      decision.logLines[decision.logLineCount++] = {
          u"Inside setDriftwellState: changing viewstate based on totalspace and usedspace: %s",
          view};
    }
    if (totalSpace <= 0 && (view & kViewMaskError) != 0) {
      view = FA_STATE_NOT_SYNCED;
      decision.logLines[decision.logLineCount++] = {
          u"Inside setDriftwellState: changing viewstate based on totalspace: %s", view};
    }
  }
  decision.logLines[decision.logLineCount++] = {
      u" Inside setDriftwellState: viewstate based on sync status from Driftwell: %s", view};
  decision.viewState = view;
  return decision;
}

void setDriftwellState(CloudSyncStates& states, const HostCallbacks* callbacks,
                       const std::u16string& cloudId, int32_t state, bool syncOn,
                       const std::u16string& preference, const std::u16string& activeCloudId) {
  const bool publicActive = isPublicCloudId(activeCloudId);
  ViewStateDecision decision = states.update(cloudId, [&](CloudSyncState& record) {
    record.driftwellState = state;
    ViewStateDecision made = decideViewState(record.viewState, state, syncOn, preference,
                                             publicActive, record.totalSpace, record.usedSpace);
    record.viewState = made.viewState;
    return made;
  });
  // Logged after the record is released: the log callback is the host's.
  for (size_t i = 0; i < decision.logLineCount; ++i) {
    const auto& [format, view] = decision.logLines[i];
    writeLog(callbacks->log(), kLogInfo, kComponentPanel, u"TyePrivate", format,
             viewStateName(view));
  }
}

}  // namespace filespanel
