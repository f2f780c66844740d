// The two state enumerations of a cloud's sync: the engine-level DriftwellState that the status
// rules decide, and the panel-level view state (one bit per state, so rules can test sets of
// states with a mask). The name functions serve log lines only.
#pragma once

#include <cstdint>

namespace filespanel {

enum DriftwellState : int32_t {
  DriftwellStateNone = -1,
  DriftwellStateSignedOut = 0,
  DriftwellStateSignedIn = 1,
  DriftwellStateSyncing = 2,
  DriftwellStateSyncError = 3,
  DriftwellStateSyncItemError = 4,
  DriftwellStateSyncRemoteQuotaError = 5,
  DriftwellStateSyncLocalQuotaError = 6,
  DriftwellStateSyncLocalError = 7,
  DriftwellStateSyncServerError = 8,
  DriftwellStateSyncOk = 9,
  DriftwellStateOffline = 10,
  DriftwellStateWelcome = 11,
  DriftwellStateQuotaLimited = 12,
  DriftwellStateAuthError = 13,
  DriftwellStateAnalyzing = 14,
  DriftwellStateNotYetAnalyzed = 15,
  DriftwellStateSyncDisabled = 16,
  DriftwellStateSyncStopped = 17,
  DriftwellStateLocalSpaceLimited = 18,
  DriftwellStateGoingOnline = 19,
  DriftwellStateOnline = 20,
  DriftwellStatePaused = 21,
  DriftwellStateStopped = 22,
  DriftwellStateSyncNeedsAttention = 23,
  DriftwellStateProxyAuthError = 24,
  DriftwellStateLocalFolderMissing = 25,
  DriftwellStateLocalFolderInaccessible = 26,
  DriftwellStateUserBlackListed = 27,
  DriftwellStateClientIdNotWhiteListed = 28,
  DriftwellStateMigrating = 29,
  DriftwellStateJobDoesNotExist = 30,
  DriftwellStateDbCorrupt = 31,
  DriftwellStateTooManyUsers = 32,
  DriftwellStateTooManyJobs = 33,
  DriftwellStateLocalPathConflict = 34,
  DriftwellStateRemotePathConflict = 35,
  DriftwellStateFailure = 36,
};

enum FA_STATE : uint32_t {
  FA_STATE_UNKNOWN = 0,
  FA_STATE_UNDEFINED = 1,
  FA_STATE_NOT_SYNCED = 2,
  FA_STATE_SYNCED = 4,
  FA_STATE_SYNCING = 8,
  FA_STATE_SYNC_PAUSED = 16,
  FA_STATE_SYNC_ERROR = 32,
  FA_STATE_SYNC_OFF = 64,
  FA_STATE_MIGRATING = 128,
  FA_STATE_DISABLED = 256,
  FA_STATE_RESUMING = 512,
};

inline constexpr uint32_t kViewMaskPausedOrOff = FA_STATE_SYNC_PAUSED | FA_STATE_SYNC_OFF;
inline constexpr uint32_t kViewMaskSyncedOrSyncing = FA_STATE_SYNCED | FA_STATE_SYNCING;
inline constexpr uint32_t kViewMaskError = FA_STATE_SYNC_ERROR;

// "Undefined" for a value outside the enumeration.
const char16_t* driftwellStateName(int32_t state);
const char16_t* viewStateName(uint32_t state);

}  // namespace filespanel
