// StatusIntake: the queue through which the sync engine's status notifications reach the state
// model. It keeps only the newest status per waiting cloud and lets one thread at a time drain
// the queue, so a burst of statuses for a cloud is processed once and no cloud is processed on two
// threads at once. A status is parsed once, when it is accepted; what was read waits with it.
// Shared between handler threads: the three intake structures are guarded by the
// "FilesPanel_Driftwell" named lock, which is never held while a status is processed.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/named_lock.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"
#include "plugin/host_callbacks.h"
#include "sync/known_clouds.h"
#include "sync/status_fields.h"
#include "sync/status_processor.h"
#include "sync/sync_links.h"

namespace filespanel {

class StatusIntake : public SessionListener {
 public:
  // Before a status is looked at, the panel gate is asked whether the panel is active (false
  // drops it). Then `known` is asked, with no lock held, for the cloud of each readable status
  // before it is queued; a cloud it does not know answers the status "Failure" and keeps nothing
  // of it, so statuses for clouds the panel does not know cannot fill the pending map. Each
  // dequeued status goes to `processor`.
  StatusIntake(NamedLock& lock, SyncLinks& ports, KnownClouds& known, StatusProcessor& processor,
               const HostCallbacks* callbacks);

  // The handler of a status notification; returns "Success" or "Failure" (not XML).
  const char16_t* accept(std::u16string_view message);
  // A status the engine sent in answer to a request. `asked` is what reportsSeen() answered for
  // the cloud when that request went out: when a notification of the cloud has been accepted
  // since, the answer is no newer than it (the engine's answers and notifications may arrive in
  // either order) and is dropped, so the panel never goes back to an older state.
  const char16_t* acceptAnswer(std::u16string_view message, std::optional<uint64_t> asked);
  // How many status notifications of the cloud have been accepted.
  uint64_t reportsSeen(const std::u16string& cloudId) const;

  // Empties the queue and the pending statuses. A thread that is draining finishes the status
  // it holds, finds the queue empty and clears the draining flag itself.
  void clear();
  // SessionListener: sign-out, a reconnect and sign-in each drop what is queued.
  void userSignedOut() override;
  void reconnectingToEngine(const std::vector<std::u16string>& cloudIds) override;
  void preparingSignIn(const std::vector<std::u16string>& cloudIds) override;

  size_t queuedClouds() const;
  bool isDraining() const;

 private:
  const char16_t* acceptStatus(std::u16string_view message, bool isNotification,
                               std::optional<uint64_t> asked);
  // Processes `first` (a status that was never queued), then whatever is queued meanwhile.
  void drain(const StatusFields* first);
  void processQueued(const std::u16string& cloudId, const StatusFields& fields);

  NamedLock& lock_;
  SyncLinks& ports_;
  KnownClouds& known_;
  StatusProcessor& processor_;
  const HostCallbacks* callbacks_;
  std::map<std::u16string, StatusFields, TextOrder> pendingStatusByCloud_ GUARDED_BY(lock_);
  std::deque<std::u16string> statusCloudQueue_ GUARDED_BY(lock_);
  bool statusProcessingActive_ GUARDED_BY(lock_) = false;
  // Per admitted cloud, the notifications accepted so far.
  std::map<std::u16string, uint64_t, TextOrder> reportsSeen_ GUARDED_BY(lock_);
};

}  // namespace filespanel
