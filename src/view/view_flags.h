// ViewFlags: what the panel shows around it now, kept by the view presenter and its parts; other
// features read them.
#pragma once

#include <atomic>

namespace filespanel {

struct ViewFlags {
  std::atomic<bool> isStatusBarShown{false};
  std::atomic<bool> isErrorPinShown{false};
  std::atomic<bool> isNoNetworkScrimShown{false};
  std::atomic<bool> isQuotaLimitNotified{false};
  std::atomic<bool> isLocalSpaceLimitNotified{false};
  std::atomic<bool> isStorageLimitWarningShown{false};
};

}  // namespace filespanel
