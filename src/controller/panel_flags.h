// The controller's state flags. Each is one atomic boolean, read and written as a whole from any
// handler thread; no lock orders them against each other.
#pragma once

#include <atomic>

namespace filespanel {

struct PanelFlags {
  std::atomic<bool> isSignedIn{false};
  std::atomic<bool> isDriftwellLaunched{false};
  std::atomic<bool> isPanelFrozen{false};
  std::atomic<bool> isUIInitialized{false};
  std::atomic<bool> hasUIQuit{false};
  std::atomic<bool> isPanelVisible{false};
  std::atomic<bool> isStatusBarShown{false};
  std::atomic<bool> isPanelMasked{false};
  std::atomic<bool> isPanelHidden{false};
  std::atomic<bool> isTYEPEnabled{false};
  std::atomic<bool> isFilesPanelEnabled{true};
  std::atomic<bool> isWaitingForUpdateActiveCloudCompleted{false};
  std::atomic<bool> isErrorPinShown{false};
  std::atomic<bool> isNoNetworkScrimShown{false};
  std::atomic<bool> isQuotaLimitNotified{false};
  std::atomic<bool> isLocalSpaceLimitNotified{false};
  std::atomic<bool> isStorageLimitWarningShown{false};
  std::atomic<bool> isGlobalErrorScreenPending{false};
  std::atomic<bool> isSignInCompleteReceived{false};
  std::atomic<bool> isAwaitedResponseReceived{true};
  std::atomic<bool> isShuttingDown{false};
  std::atomic<bool> canSelfUpdate{true};
  std::atomic<bool> isReenablingConnectivityJobs{false};
  // The sync engine has granted authorization; job requests wait for it.
  std::atomic<bool> isDriftwellAuthorized{false};
  // Set by "OnUIQuit": a status response reporting stopped/connectivity then notifies as usual.
  std::atomic<bool> notifyOfflineAfterUIQuit{false};
  // The first authorization grant of the sign-in has been handled.
  std::atomic<bool> isAuthGrantProcessed{false};
};

}  // namespace filespanel
