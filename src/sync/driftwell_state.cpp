/*
 * Turns numeric sync states into their identifiers. Engine states are consecutive numbers and
 * index a table; view states are single bits and go through a switch. Both functions return
 * pointers to static literals, which the caller must not free, and fall back to "Undefined".
 */
#include "sync/driftwell_state.h"

#include <array>
#include <cstddef>

namespace filespanel {

const char16_t* driftwellStateName(int32_t state) {
  // The order must follow the enumeration, starting with None at -1: 38 entries cover -1 to 36. A
  // swapped pair would still compile and log the wrong name, and an entry left out would leave a
  // null pointer at the end.
  static constexpr std::array<const char16_t*, 38> kNames = {
      u"DriftwellStateNone",
      u"DriftwellStateSignedOut",
      u"DriftwellStateSignedIn",
      u"DriftwellStateSyncing",
      u"DriftwellStateSyncError",
      u"DriftwellStateSyncItemError",
      u"DriftwellStateSyncRemoteQuotaError",
      u"DriftwellStateSyncLocalQuotaError",
      u"DriftwellStateSyncLocalError",
      u"DriftwellStateSyncServerError",
      u"DriftwellStateSyncOk",
      u"DriftwellStateOffline",
      u"DriftwellStateWelcome",
      u"DriftwellStateQuotaLimited",
      u"DriftwellStateAuthError",
      u"DriftwellStateAnalyzing",
      u"DriftwellStateNotYetAnalyzed",
      u"DriftwellStateSyncDisabled",
      u"DriftwellStateSyncStopped",
      u"DriftwellStateLocalSpaceLimited",
      u"DriftwellStateGoingOnline",
      u"DriftwellStateOnline",
      u"DriftwellStatePaused",
      u"DriftwellStateStopped",
      u"DriftwellStateSyncNeedsAttention",
      u"DriftwellStateProxyAuthError",
      u"DriftwellStateLocalFolderMissing",
      u"DriftwellStateLocalFolderInaccessible",
      u"DriftwellStateUserBlackListed",
      u"DriftwellStateClientIdNotWhiteListed",
      u"DriftwellStateMigrating",
      u"DriftwellStateJobDoesNotExist",
      u"DriftwellStateDbCorrupt",
      u"DriftwellStateTooManyUsers",
      u"DriftwellStateTooManyJobs",
      u"DriftwellStateLocalPathConflict",
      u"DriftwellStateRemotePathConflict",
      u"DriftwellStateFailure",
  };
  // This test keeps the index below inside the table, whatever number the caller passes.
  if (state < DriftwellStateNone || state > DriftwellStateFailure) return u"Undefined";
  // State -1 gives index 0, and state 9 gives index 10, DriftwellStateSyncOk.
  const int32_t index = state - DriftwellStateNone;
  return kNames[static_cast<size_t>(index)];
}

const char16_t* viewStateName(uint32_t state) {
  // Single values match here, not sets: paused and off together (16 | 64 = 80) give "Undefined".
  switch (state) {
    case FA_STATE_UNKNOWN:
      return u"FA_STATE_UNKNOWN";
    case FA_STATE_UNDEFINED:
      return u"FA_STATE_UNDEFINED";
    case FA_STATE_NOT_SYNCED:
      return u"FA_STATE_NOT_SYNCED";
    case FA_STATE_SYNCED:
      return u"FA_STATE_SYNCED";
    case FA_STATE_SYNCING:
      return u"FA_STATE_SYNCING";
    case FA_STATE_SYNC_PAUSED:
      return u"FA_STATE_SYNC_PAUSED";
    case FA_STATE_SYNC_ERROR:
      return u"FA_STATE_SYNC_ERROR";
    case FA_STATE_SYNC_OFF:
      return u"FA_STATE_SYNC_OFF";
    case FA_STATE_MIGRATING:
      return u"FA_STATE_MIGRATING";
    case FA_STATE_DISABLED:
      return u"FA_STATE_DISABLED";
    case FA_STATE_RESUMING:
      return u"FA_STATE_RESUMING";
    default:
      return u"Undefined";
  }
}

}  // namespace filespanel
