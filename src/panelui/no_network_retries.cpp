/*
 * Turns sync back on for the clouds whose enabling failed for lack of connectivity, either at once
 * on a retry or after polling until the network returns. Both handlers end in
 * reenableConnectivityJobs(), and each stage has an atomic flag that turns away a second run. A
 * wait ends early when endWaits() raises the endings count or the session shuts down or signs out.
 */
#include "panelui/no_network_retries.h"

#include <algorithm>

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr Milliseconds kLongestNetworkCheckWait{32000};

}  // namespace

Milliseconds nextNetworkCheckWait(Milliseconds previous) {
  // Doubles up to the limit: 16000 gives 32000, 20000 gives 32000 rather than 40000, and 32000
  // stays.
  if (previous >= kLongestNetworkCheckWait) return previous;
  return std::min(previous * 2, kLongestNetworkCheckWait);
}

NoNetworkRetries::NoNetworkRetries(HostSender& host, PanelLocks& locks, SyncJobRecords& jobs,
                                   JobLifecycle& lifecycle, const PanelSession& session)
    : host_(host), locks_(locks), jobs_(jobs), lifecycle_(lifecycle), session_(session) {}

void NoNetworkRetries::registerMessages(HandlerTable& table) {
  table.onData(u"FILES_NO_NETWORK_ERROR_RETRY",
               [this](HandlerResult result) { return onRetry(std::move(result)); });
  table.onData(u"FILES_NO_NETWORK_ERROR_RETRYCancel",
               [this](HandlerResult result) { return onContinueOffline(std::move(result)); });
}

HandlerResult NoNetworkRetries::onRetry(HandlerResult result) {
  host_.log(kLogFine, kTag,
            u"Got the response from container for network is up and going to enable the jobs "
            u"which were disabled due to connectivity failures");
  reenableConnectivityJobs();
  return answer(std::move(result), kStatusSuccess);
}

void NoNetworkRetries::reenableConnectivityJobs() {
  if (isReenablingConnectivityJobs_.load()) return;
  std::set<std::u16string> clouds;
  {
    // Only the claim is made under the lock; the enables go out after it, while the flag turns
    // away a second retry.
    NamedLockHolder hold(locks_.noNetworkFailure);
    // Asked again under the lock, since another thread may have made the claim after the first
    // look.
    if (isReenablingConnectivityJobs_.load()) return;
    clouds = jobs_.takeFailedEnables(kFailedConnectivity);
    // Returns before the flag is raised; otherwise it would stay up and block later retries.
    if (clouds.empty()) return;
    isReenablingConnectivityJobs_.store(true);
  }
  for (const std::u16string& cloudId : clouds) {
    lifecycle_.turnSyncOn(SyncOnKind::kTurnOn, kTriggerFiles, cloudId, AfterEnable::kStay);
  }
  isReenablingConnectivityJobs_.store(false);
}

bool NoNetworkRetries::sessionGoing(uint64_t endingsAtStart) {
  // True once the session is ending or over, which stops the polling loop.
  std::lock_guard<std::mutex> lock(mutex_);
  return endings_ != endingsAtStart || session_.flags().isShuttingDown.load() ||
         !session_.flags().isSignedIn.load();
}

HandlerResult NoNetworkRetries::onContinueOffline(HandlerResult result) {
  host_.log(kLogFine, kTag,
            u"Got the response from container for continue offline and going to enable the jobs "
            u"which were disabled after getting connectivity");
  if (isWaitingForNetwork_.exchange(true)) {
    host_.log(kLogTrace, kTag, u"Already waiting for the network to come back");
    return answer(std::move(result), kStatusSuccess);
  }
  uint64_t endingsAtStart = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A snapshot, so only an endWaits() after this point ends the wait.
    endingsAtStart = endings_;
  }
  Milliseconds wait = kFirstNetworkCheckWait;
  bool online = false;
  // The handler's thread stays in this loop until the network is back or the session ends.
  while (!sessionGoing(endingsAtStart)) {
    if (host_.sendToCore(u"IsOnline", u"<valid/>") == u"true") {
      online = true;
      break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked under the mutex, so an ending counted since the loop's test is
    // noticed without sleeping out the wait.
    Clock::waitFor(wake_, lock, wait, [&] { return endings_ != endingsAtStart; });
    wait = nextNetworkCheckWait(wait);
  }
  isWaitingForNetwork_.store(false);
  if (online) reenableConnectivityJobs();
  return answer(std::move(result), kStatusSuccess);
}

void NoNetworkRetries::endWaits() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted under the mutex, so a waiter cannot miss it between its check and its sleep.
    ++endings_;
  }
  wake_.notify_all();
}

}  // namespace filespanel
