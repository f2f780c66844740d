/*
 * Turns an engine status, given as a major and a minor code, into the state stored for a cloud. A
 * constant table supplies the candidate state, and the cloud's current view state can veto it. The
 * lookup runs inside the update of the cloud's record, and its outcome goes back to the caller,
 * where an empty result means nothing was stored and StatusProcessor stops there. An idle/complete
 * status then also closes the cloud's batch in the ledger and passes a tally that isn't empty to
 * the notifier port.
 */
#include "sync/state_manager.h"

#include <array>

#include "foundation/log_sink.h"
#include "sync/sync_keywords.h"

namespace filespanel {
namespace {

struct StatusRule {
  int32_t major;
  int32_t minor;
  int32_t state;
  // A bit mask tested against the current view state; one shared bit is enough to hold the rule
  // back, and 0 means the rule applies in every view state.
  uint32_t keepWhenViewIn;  // view states in which the rule changes nothing
};

// Keyed on both codes, because the same minor can mean different states: kMinorLocalQuota gives
// DriftwellStateSyncLocalQuotaError under kMajorIdle but DriftwellStateLocalSpaceLimited under
// kMajorError. Keep the array size equal to the number of rows: a larger size still compiles and
// adds zero-filled rows, which could match codes 0 and 0.
constexpr std::array<StatusRule, 46> kRules = {{
    {kMajorDisabled, kMinorUnconfigured, DriftwellStateWelcome, FA_STATE_SYNC_ERROR},
    {kMajorDisabled, kMinorDisabled, DriftwellStateWelcome,
     FA_STATE_SYNC_ERROR | FA_STATE_SYNC_PAUSED},

    {kMajorStopped, kMinorEnabled, DriftwellStateWelcome,
     FA_STATE_SYNC_PAUSED | FA_STATE_SYNC_ERROR},
    {kMajorStopped, kMinorAuth, DriftwellStateAuthError, 0},
    {kMajorStopped, kMinorProxy, DriftwellStateProxyAuthError, 0},
    {kMajorStopped, kMinorConnectivity, DriftwellStateOffline, 0},
    {kMajorStopped, kMinorDbCorrupt, DriftwellStateDbCorrupt, 0},
    {kMajorStopped, kMinorAccessDenied, DriftwellStateLocalFolderInaccessible, 0},
    {kMajorStopped, kMinorLocalFolderInaccessible, DriftwellStateLocalFolderInaccessible, 0},
    {kMajorStopped, kMinorUserBlacklisted, DriftwellStateUserBlackListed, 0},
    {kMajorStopped, kMinorClientIdNotWhitelisted, DriftwellStateClientIdNotWhiteListed, 0},
    {kMajorStopped, kMinorLocalFolderMissing, DriftwellStateLocalFolderMissing, 0},
    {kMajorStopped, kMinorLocalError, DriftwellStateSyncLocalError, 0},
    {kMajorStopped, kMinorServerError, DriftwellStateSyncServerError, 0},

    {kMajorSyncing, kMinorStarting, DriftwellStateNotYetAnalyzed, 0},
    {kMajorSyncing, kMinorAnalyzing, DriftwellStateAnalyzing, 0},
    {kMajorSyncing, kMinorTransferring, DriftwellStateSyncing, 0},

    {kMajorIdle, kMinorComplete, DriftwellStateSyncOk, 0},
    {kMajorIdle, kMinorItemErrors, DriftwellStateSyncItemError, 0},
    {kMajorIdle, kMinorLocalQuota, DriftwellStateSyncLocalQuotaError, 0},
    {kMajorIdle, kMinorRemoteQuota, DriftwellStateSyncRemoteQuotaError, 0},

    {kMajorError, kMinorAuth, DriftwellStateAuthError, 0},
    {kMajorError, kMinorConnectivity, DriftwellStateOffline, 0},
    {kMajorError, kMinorDbInconsistent, DriftwellStateDbCorrupt, 0},
    {kMajorError, kMinorDbCorrupt, DriftwellStateDbCorrupt, 0},
    {kMajorError, kMinorBadServerVer, DriftwellStateSyncServerError, 0},
    {kMajorError, kMinorTempServerErr, DriftwellStateSyncServerError, 0},
    {kMajorError, kMinorServerErr, DriftwellStateSyncServerError, 0},
    {kMajorError, kMinorUserStop, DriftwellStateSyncServerError, 0},
    {kMajorError, kMinorBadServerErr, DriftwellStateSyncServerError, 0},
    {kMajorError, kMinorMemoryFull, DriftwellStateLocalSpaceLimited, 0},
    {kMajorError, kMinorLocalQuota, DriftwellStateLocalSpaceLimited, 0},
    {kMajorError, kMinorAccessDenied, DriftwellStateLocalFolderInaccessible, 0},
    {kMajorError, kMinorLocalFolderInaccessible, DriftwellStateLocalFolderInaccessible, 0},
    {kMajorError, kMinorUserBlacklisted, DriftwellStateUserBlackListed, 0},
    {kMajorError, kMinorClientIdNotWhitelisted, DriftwellStateClientIdNotWhiteListed, 0},
    {kMajorError, kMinorLocalFolderMissing, DriftwellStateLocalFolderMissing, 0},
    {kMajorError, kMinorDoesNotExist, DriftwellStateJobDoesNotExist, 0},
    {kMajorError, kMinorTooManyJobs, DriftwellStateTooManyJobs, 0},
    {kMajorError, kMinorTooManyUsers, DriftwellStateTooManyUsers, 0},
    {kMajorError, kMinorLocalPathConflict, DriftwellStateLocalPathConflict, 0},
    {kMajorError, kMinorRemotePathConflict, DriftwellStateRemotePathConflict, 0},
    {kMajorError, kMinorFailure, DriftwellStateFailure, 0},
    {kMajorError, kMinorProxyAuthBad, DriftwellStateProxyAuthError, 0},
    {kMajorError, kMinorLocalErr, DriftwellStateSyncLocalError, 0},
    {kMajorError, kMinorDiskFull, DriftwellStateQuotaLimited, 0},
}};

}  // namespace

std::optional<int32_t> driftwellStateForStatus(int32_t major, int32_t minor, uint32_t viewState) {
  for (const StatusRule& rule : kRules) {
    if (rule.major != major || rule.minor != minor) continue;
    // A guard ends the search, so a later row for the same pair would not be tried. For example,
    // kMajorStopped with kMinorEnabled while the view is FA_STATE_SYNC_PAUSED returns nothing, and
    // the stored state stays as it was instead of becoming DriftwellStateWelcome.
    if ((viewState & rule.keepWhenViewIn) != 0) return std::nullopt;
    return rule.state;
  }
  return std::nullopt;
}

// Keeps references and a bare pointer without owning them, so all four objects must outlive the
// manager.
StateManager::StateManager(CloudSyncStates& states, FileOperationLedger& ledger, SyncLinks& ports,
                           const HostCallbacks* callbacks)
    : states_(states), ledger_(ledger), ports_(ports), callbacks_(callbacks) {}

std::optional<int32_t> StateManager::apply(const std::u16string& cloudId, int32_t major,
                                           int32_t minor) {
  const bool completion = major == kMajorIdle && minor == kMinorComplete;
  if (completion) {
    writeLog(callbacks_->log(), kLogTrace, kComponentPanel, u"StateManager",
             u"Received idle+complete state from driftwell");
  }
  // Decided and stored in one step, so a view state changed meanwhile by another handler cannot
  // slip between the guard and the write.
  const std::optional<int32_t> matched = states_.update(cloudId, [&](CloudSyncState& state) {
    // The view state is read from the record being updated, not from a copy taken earlier, so the
    // guard judges the same record that is written.
    std::optional<int32_t> next = driftwellStateForStatus(major, minor, state.viewState);
    if (next) state.driftwellState = *next;
    return next;
  });
  // The idle/complete row has no guard, so a completion closes the batch whatever the view state
  // is. The ledger and the port are called after the update has returned, not from within its
  // callback.
  if (matched && completion) {
    const FileOperationTally finished = ledger_.completeBatch(cloudId);
    if (!finished.empty()) ports_.fileOperations->notifyFileOperations(cloudId, finished);
  }
  return matched;
}

}  // namespace filespanel
