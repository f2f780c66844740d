/*
 * Keeps five maps keyed by cloud id or failure kind behind one mutex, and answers with copies or
 * swapped-out containers, so no caller ever holds a reference into them. Each public operation is
 * atomic on its own, but two calls in a row are not, which is why the combined check-and-write and
 * take methods exist. The session callbacks at the end empty different subsets: a sign-out drops
 * everything, a reconnect only the pending marks, and a sign-in the pending marks, the jobs and
 * the three named failure kinds.
 */
#include "sync/sync_job_records.h"

namespace filespanel {

std::optional<std::u16string> SyncJobRecords::jobState(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  auto it = cloudJobs_.find(cloudId);
  if (it == cloudJobs_.end()) return std::nullopt;
  return it->second;
}

void SyncJobRecords::setJobState(const std::u16string& cloudId, const std::u16string& state) {
  MutexLock lock(mutex_);
  cloudJobs_[cloudId] = state;
}

// The lookup and the write share one lock hold, so a job removed by another thread is not brought
// back, as could happen with jobState followed by setJobState.
bool SyncJobRecords::updateJobStateIfPresent(const std::u16string& cloudId,
                                             const std::u16string& state) {
  MutexLock lock(mutex_);
  auto it = cloudJobs_.find(cloudId);
  if (it == cloudJobs_.end()) return false;
  it->second = state;
  return true;
}

void SyncJobRecords::removeJob(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  cloudJobs_.erase(cloudId);
}

std::map<std::u16string, std::u16string> SyncJobRecords::jobs() const {
  MutexLock lock(mutex_);
  return cloudJobs_;
}

// Swapping under the lock leaves no gap between copying and emptying: a job stored by another
// thread is either in the answer or still in the map afterwards.
std::map<std::u16string, std::u16string> SyncJobRecords::takeJobs() {
  MutexLock lock(mutex_);
  std::map<std::u16string, std::u16string> taken;
  taken.swap(cloudJobs_);
  return taken;
}

void SyncJobRecords::setSyncOnAfterCreate(const std::u16string& cloudId, bool syncOn) {
  MutexLock lock(mutex_);
  syncOnAfterCreate_[cloudId] = syncOn;
}

bool SyncJobRecords::syncOnAfterCreate(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  auto it = syncOnAfterCreate_.find(cloudId);
  return it != syncOnAfterCreate_.end() && it->second;
}

void SyncJobRecords::setOpenFolderAfterEnable(const std::u16string& cloudId, bool open) {
  MutexLock lock(mutex_);
  openFolderAfterEnable_[cloudId] = open;
}

// Works once per request: after a set to true the first call answers true and the second false,
// and of two threads calling together only one gets true. The entry stays in the map as false.
bool SyncJobRecords::takeOpenFolderAfterEnable(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = openFolderAfterEnable_.find(cloudId);
  if (it == openFolderAfterEnable_.end() || !it->second) return false;
  it->second = false;
  return true;
}

void SyncJobRecords::markPending(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  pendingEnableDisable_[cloudId] = true;
}

void SyncJobRecords::refreshPendingIfPresent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = pendingEnableDisable_.find(cloudId);
  if (it != pendingEnableDisable_.end()) it->second = true;
}

bool SyncJobRecords::isPending(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  // Only the key's presence counts; the stored bool is never consulted, so ending a pending mark
  // means erasing the entry.
  return pendingEnableDisable_.count(cloudId) != 0;
}

void SyncJobRecords::removePending(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  pendingEnableDisable_.erase(cloudId);
}

void SyncJobRecords::clearPending() {
  MutexLock lock(mutex_);
  pendingEnableDisable_.clear();
}

void SyncJobRecords::addFailedEnable(const std::u16string& kind, const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  failedEnables_[kind].insert(cloudId);
}

void SyncJobRecords::removeFailedEnable(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  for (auto it = failedEnables_.begin(); it != failedEnables_.end();) {
    it->second.erase(cloudId);
    // erase returns the iterator after the removed kind, so the loop never advances an erased one.
    // Removing "a" from {connectivity: {a}, generic: {a, b}} leaves {generic: {b}}.
    it = it->second.empty() ? failedEnables_.erase(it) : std::next(it);
  }
}

bool SyncJobRecords::isFailedEnable(const std::u16string& kind,
                                    const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  auto it = failedEnables_.find(kind);
  return it != failedEnables_.end() && it->second.count(cloudId) != 0;
}

std::set<std::u16string> SyncJobRecords::takeFailedEnables(const std::u16string& kind) {
  MutexLock lock(mutex_);
  std::set<std::u16string> taken;
  auto it = failedEnables_.find(kind);
  if (it != failedEnables_.end()) {
    taken.swap(it->second);
    failedEnables_.erase(it);
  }
  return taken;
}

bool SyncJobRecords::hasJobOrRequest(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  return cloudJobs_.count(cloudId) != 0 || pendingEnableDisable_.count(cloudId) != 0;
}

void SyncJobRecords::clear() {
  MutexLock lock(mutex_);
  cloudJobs_.clear();
  syncOnAfterCreate_.clear();
  openFolderAfterEnable_.clear();
  pendingEnableDisable_.clear();
  failedEnables_.clear();
}

void SyncJobRecords::userSignedOut() { clear(); }

void SyncJobRecords::reconnectingToEngine(const std::vector<std::u16string>&) { clearPending(); }

// One lock hold covers all three maps, so no thread sees the jobs gone with the pending marks
// still there. The sync-on and open-folder choices survive, and the cloud ids passed in are
// ignored.
void SyncJobRecords::preparingSignIn(const std::vector<std::u16string>&) {
  MutexLock lock(mutex_);
  pendingEnableDisable_.clear();
  cloudJobs_.clear();
  for (const char16_t* kind : {kFailedConnectivity, kFailedUnauthorized, kFailedGeneric}) {
    failedEnables_.erase(kind);
  }
}

}  // namespace filespanel
