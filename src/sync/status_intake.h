// StatusIntake: the queue through which the sync engine's status notifications reach the state
// model. It keeps only the newest status per waiting cloud and lets one thread at a time drain
// the queue, so a burst of statuses for a cloud is processed once and no cloud is processed on two
// threads at once. A status is parsed once, when it is accepted; what was read waits with it.
// Shared between handler threads: the three intake structures are guarded by the
// "FilesPanel_Driftwell" named lock, which is never held while a status is processed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "foundation/named_lock.h"
#include "foundation/session_listener.h"
#include "foundation/text_order.h"
#include "plugin/host_callbacks.h"
#include "sync/status_fields.h"

namespace filespanel {

class StatusIntake : public SessionListener {
 public:
  // Asked before a status is looked at; false drops it. Runs with no lock held.
  using Gate = std::function<bool()>;
  // Process one status: cloud id, major code, minor code, and what was read from the message.
  using Processor =
      std::function<void(const std::u16string&, int32_t, int32_t, const StatusFields&)>;

  // Asked, with no lock held, for the cloud of each readable status before it is queued; false
  // answers the status "Failure" and keeps nothing of it, so statuses for clouds the panel does
  // not know cannot fill the pending map.
  using CloudFilter = std::function<bool(const std::u16string& cloudId)>;

  StatusIntake(NamedLock& lock, const HostCallbacks* callbacks, Gate gate, Processor processor);

  // Set once, while the feature that decides is built, before any status arrives.
  void admitOnly(CloudFilter filter) { admits_ = std::move(filter); }

  // The handler of a status notification; returns "Success" or "Failure" (not XML).
  const char16_t* accept(const std::u16string& message);
  // A status the engine sent in answer to a request. `asked` is what reportsSeen() answered for
  // the cloud when that request went out: when a notification of the cloud has been accepted
  // since, the answer is no newer than it (the engine's answers and notifications may arrive in
  // either order) and is dropped, so the panel never goes back to an older state.
  const char16_t* acceptAnswer(const std::u16string& message, std::optional<uint64_t> asked);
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
  const char16_t* acceptStatus(const std::u16string& message, bool isNotification,
                               std::optional<uint64_t> asked);
  void drain();
  void processQueued(const std::u16string& cloudId, const StatusFields& fields);

  NamedLock& lock_;
  const HostCallbacks* callbacks_;
  Gate gate_;
  Processor processor_;
  CloudFilter admits_;
  std::map<std::u16string, StatusFields, TextOrder> pendingStatusByCloud_ GUARDED_BY(lock_);
  std::deque<std::u16string> statusCloudQueue_ GUARDED_BY(lock_);
  bool statusProcessingActive_ GUARDED_BY(lock_) = false;
  // Per admitted cloud, the notifications accepted so far.
  std::map<std::u16string, uint64_t, TextOrder> reportsSeen_ GUARDED_BY(lock_);
};

}  // namespace filespanel
