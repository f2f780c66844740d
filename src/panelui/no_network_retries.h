// NoNetworkRetries: the two answers of the "no network" alert. "Retry" turns back on the jobs the
// engine could not enable for lost connectivity; "continue offline" waits, checking ever less
// often, until the machine is online again and then does the same.
//
// At most one host thread waits for the network: a second "continue offline" while one waits
// answers at once. The wait ends when the user signs out or the host shuts down. Shared between
// handler threads: the flags are atomics and the wait's wake-up is guarded by mutex_.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/session_listener.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "session/panel_session.h"
#include "sync/job_lifecycle.h"
#include "sync/panel_locks.h"
#include "sync/sync_job_records.h"

namespace filespanel {

// The pause before the next network check: 1 s first, doubling while below 32 s.
Milliseconds nextNetworkCheckWait(Milliseconds previous);
inline constexpr Milliseconds kFirstNetworkCheckWait{1000};

class NoNetworkRetries : public SessionListener {
 public:
  NoNetworkRetries(HostSender& host, PanelLocks& locks, SyncJobRecords& jobs,
                   JobLifecycle& lifecycle, const PanelSession& session);

  void registerMessages(HandlerTable& table);
  // Sign-out or shutdown: a thread waiting for the network returns.
  void endWaits();
  // SessionListener: a wait for the network ends with the session.
  void sessionEnding() override { endWaits(); }

 private:
  HandlerResult onRetry(HandlerResult result);
  HandlerResult onContinueOffline(HandlerResult result);
  void reenableConnectivityJobs();
  bool sessionGoing(uint64_t endingsAtStart);

  HostSender& host_;
  PanelLocks& locks_;
  SyncJobRecords& jobs_;
  JobLifecycle& lifecycle_;
  const PanelSession& session_;
  std::atomic<bool> isReenablingConnectivityJobs_{false};
  std::atomic<bool> isWaitingForNetwork_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t endings_ = 0;  // guarded by mutex_
};

}  // namespace filespanel
