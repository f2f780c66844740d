#include "sync/status_intake.h"

#include "foundation/log_sink.h"
#include "plugin/handler_result.h"
#include "sync/sync_keywords.h"

namespace filespanel {
namespace {
constexpr const char16_t* kTag = u"FilesAppUIDriftwellMessageProcessor";
}  // namespace

StatusIntake::StatusIntake(NamedLock& lock, SyncLinks& ports, KnownClouds& known,
                           StatusProcessor& processor, const HostCallbacks* callbacks)
    : lock_(lock), ports_(ports), known_(known), processor_(processor), callbacks_(callbacks) {}

const char16_t* StatusIntake::accept(std::u16string_view message) {
  return acceptStatus(message, true, std::nullopt);
}

const char16_t* StatusIntake::acceptAnswer(std::u16string_view message,
                                           std::optional<uint64_t> asked) {
  return acceptStatus(message, false, asked);
}

uint64_t StatusIntake::reportsSeen(const std::u16string& cloudId) const {
  NamedLockHolder hold(lock_);
  const auto seen = reportsSeen_.find(cloudId);
  return seen == reportsSeen_.end() ? 0 : seen->second;
}

const char16_t* StatusIntake::acceptStatus(std::u16string_view message, bool isNotification,
                                           std::optional<uint64_t> asked) {
  // The text is copied once, here: the status keeps it (its log lines, a queued status) while the
  // handler's view of it lasts only for this call.
  StatusFields fields;
  fields.message.assign(message);
  LogFn sink = callbacks_->log();
  writeLog(sink, kLogFine, kComponentPanel, kTag, u"Recieved sync status from Driftwell: %s",
           fields.message);
  if (!ports_.gate->isPanelActive()) {
    writeLog(sink, kLogWarning, kComponentPanel, kTag,
             u"Ignoring sync status message recieved when user is not signed in or "
             u"driftwelllaunch or panel frozen not recieved");
    return kStatusSuccess;
  }
  if (!fields.readMessage()) {
    writeLog(sink, kLogWarning, kComponentPanel, kTag,
             u"Ignoring invalid xml from driftwell for SyncStatusFromWelldrift: %s",
             fields.message);
    return kStatusFailure;
  }
  if (!known_.admits(u"a sync status", fields.cloudId, KnownClouds::Concerns::kCloud)) {
    return kStatusFailure;
  }
  bool direct = false;
  {
    NamedLockHolder hold(lock_);
    uint64_t& seen = reportsSeen_[fields.cloudId];
    if (isNotification) {
      ++seen;
    } else if (asked && seen > *asked) {
      writeLog(sink, kLogFine, kComponentPanel, kTag,
               u"Ignoring a sync status answer older than the engine's last report for cloudId : "
               u"%s",
               fields.cloudId);
      return kStatusSuccess;
    }
    // With nothing queued and no thread draining, the status is processed at once, never queued
    // (the common case, which spares the queue's bookkeeping).
    direct = !statusProcessingActive_ && statusCloudQueue_.empty();
    if (!direct) {
      auto pending = pendingStatusByCloud_.find(fields.cloudId);
      if (pending != pendingStatusByCloud_.end() && !pending->second.message.empty()) {
        // The cloud is queued already: only its newest status counts.
        pending->second = std::move(fields);
        return kStatusSuccess;
      }
      statusCloudQueue_.push_back(fields.cloudId);
      pendingStatusByCloud_[statusCloudQueue_.back()] = std::move(fields);
      if (statusProcessingActive_) return kStatusSuccess;
    }
    // Claimed in the same critical section that found it free, so two threads never both drain.
    statusProcessingActive_ = true;
  }
  // NOLINTNEXTLINE(bugprone-use-after-move): `fields` was moved only on the queued path.
  drain(direct ? &fields : nullptr);
  return kStatusSuccess;
}

void StatusIntake::drain(const StatusFields* first) {
  // If processing throws, the flag is given back so later statuses are not stranded.
  struct ReleaseOnUnwind {
    StatusIntake* intake;
    bool done = false;
    ~ReleaseOnUnwind() NO_THREAD_SAFETY_ANALYSIS {
      if (done) return;
      NamedLockHolder hold(intake->lock_);
      intake->statusProcessingActive_ = false;
    }
  } release{this};
  if (first != nullptr) processQueued(first->cloudId, *first);
  for (;;) {
    std::u16string cloudId;
    StatusFields fields;
    {
      NamedLockHolder hold(lock_);
      if (statusCloudQueue_.empty()) {
        // Checked and cleared together: a status queued after this point finds the flag clear.
        statusProcessingActive_ = false;
        release.done = true;
        return;
      }
      cloudId = std::move(statusCloudQueue_.front());
      statusCloudQueue_.pop_front();
      auto it = pendingStatusByCloud_.find(cloudId);
      if (it != pendingStatusByCloud_.end()) {
        fields = std::move(it->second);
        pendingStatusByCloud_.erase(it);
      }
    }
    processQueued(cloudId, fields);
  }
}

void StatusIntake::processQueued(const std::u16string& cloudId, const StatusFields& fields) {
  LogFn sink = callbacks_->log();
  if (!fields.read) {
    // Only a status that was never accepted has nothing read; it is reported as unreadable.
    writeLog(sink, kLogWarning, kComponentPanel, kTag,
             u"Invalid XML recieved in sync status from Driftwell: %s", fields.message);
    return;
  }
  writeLog(sink, kLogFine, kComponentPanel, kTag,
           u"Processing '%s' syncstatus in sync status from Driftwell.", fields.message);
  writeLog(sink, kLogFine, kComponentPanel, kTag,
           u"Recieved '%s' status in sync status from Driftwell.", fields.status);
  int32_t major = kMajorError;
  int32_t minor = 0;
  if (!fields.majorState.empty() && !fields.minorState.empty()) {
    writeLog(sink, kLogInfo, kComponentPanel, kTag,
             u"Recieved '%s' majorState in sync status from Driftwell.", fields.majorState);
    writeLog(sink, kLogInfo, kComponentPanel, kTag,
             u"Recieved '%s' minorstate in sync status from Driftwell.", fields.minorState);
    major = majorStateCode(fields.majorState);
    minor = minorStateCode(fields.minorState);
  } else {
    minor = minorStateCode(fields.status);
  }
  processor_.process(cloudId, major, minor, fields);
}

void StatusIntake::clear() {
  NamedLockHolder hold(lock_);
  // The draining flag is left alone: resetting it during a drain would let a second thread drain
  // at the same time.
  statusCloudQueue_.clear();
  pendingStatusByCloud_.clear();
}

void StatusIntake::userSignedOut() { clear(); }

void StatusIntake::reconnectingToEngine(const std::vector<std::u16string>&) { clear(); }

void StatusIntake::preparingSignIn(const std::vector<std::u16string>&) { clear(); }

size_t StatusIntake::queuedClouds() const {
  NamedLockHolder hold(lock_);
  // A cloud being processed has already left the queue, so with A in process and B waiting this
  // answers 1.
  return statusCloudQueue_.size();
}

bool StatusIntake::isDraining() const {
  NamedLockHolder hold(lock_);
  return statusProcessingActive_;
}

}  // namespace filespanel
