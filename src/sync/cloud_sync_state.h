// CloudSyncState: what the panel knows about the sync of one cloud (engine state, view state,
// space, transfer progress and the texts that describe it), and the map of these records by cloud
// id that the controller owns. The recent files live with the file events, under their own lock
// (FileOperationLedger).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"
#include "sync/driftwell_state.h"

namespace filespanel {

struct CloudSyncState {
  uint32_t viewState = FA_STATE_UNDEFINED;
  int32_t driftwellState = DriftwellStateNone;
  int64_t totalSpace = 0;
  int64_t usedSpace = 0;
  int32_t totalFiles = 0;
  int32_t filesSynced = 0;
  int32_t timeLeft = 0;
  std::u16string quotaText;
  std::u16string statusText;
  std::u16string percentageText;
};

// 0 while migrating or without a total; otherwise used / total x 100, clamped to 0..100.
double quotaPercentage(const CloudSyncState& state);

// The records by cloud id. Reading an absent cloud creates its record with the initial values.
// Shared between handler threads: all public functions lock mutex_, and no function calls out
// (the host, a log sink, a callback other than the given editor) while holding it.
class CloudSyncStates : public SessionListener {
 public:
  // A copy of the cloud's record.
  CloudSyncState get(const std::u16string& cloudId);
  // Runs `read` on the cloud's record under the lock (creating it as get() does) and returns its
  // result: for the fields a caller needs, without copying the whole record.
  template <typename Read>
  auto read(const std::u16string& cloudId, Read&& read) {
    MutexLock lock(mutex_);
    return read(static_cast<const CloudSyncState&>(states_[cloudId]));
  }
  // Runs `edit` on the cloud's record under the lock and returns its result. `edit` must not call
  // the host or take another lock.
  template <typename Edit>
  auto update(const std::u16string& cloudId, Edit&& edit) {
    MutexLock lock(mutex_);
    return edit(states_[cloudId]);
  }
  bool contains(const std::u16string& cloudId) const;
  // Puts an existing record back to its initial values; an absent cloud stays absent.
  void resetIfPresent(const std::u16string& cloudId);
  void clear();
  // SessionListener: sign-out forgets every record, a reconnect puts the listed clouds' back,
  // and sign-in creates those missing.
  void userSignedOut() override;
  void reconnectingToEngine(const std::vector<std::u16string>& cloudIds) override;
  void preparingSignIn(const std::vector<std::u16string>& cloudIds) override;
  std::vector<std::u16string> cloudIds() const;
  double quotaPercentage(const std::u16string& cloudId);

 private:
  mutable Mutex mutex_;
  std::map<std::u16string, CloudSyncState, TextOrder> states_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
