#include "sync/cloud_sync_state.h"

namespace filespanel {

double quotaPercentage(const CloudSyncState& state) {
  if (state.viewState == FA_STATE_MIGRATING || state.totalSpace == 0) return 0.0;
  // The casts come before the division, because 50 / 200 in integers would be 0, while here it
  // gives 25.0.
  double percentage =
      static_cast<double>(state.usedSpace) / static_cast<double>(state.totalSpace) * 100.0;
  if (percentage < 0.0) return 0.0;
  if (percentage > 100.0) return 100.0;
  return percentage;
}

CloudSyncState CloudSyncStates::get(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  return states_[cloudId];
}

bool CloudSyncStates::contains(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  return states_.count(cloudId) != 0;
}

void CloudSyncStates::resetIfPresent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = states_.find(cloudId);
  if (it != states_.end()) it->second = CloudSyncState();
}

void CloudSyncStates::clear() {
  MutexLock lock(mutex_);
  states_.clear();
}

void CloudSyncStates::userSignedOut() { clear(); }

void CloudSyncStates::reconnectingToEngine(const std::vector<std::u16string>& cloudIds) {
  for (const std::u16string& cloudId : cloudIds) resetIfPresent(cloudId);
}

void CloudSyncStates::preparingSignIn(const std::vector<std::u16string>& cloudIds) {
  MutexLock lock(mutex_);
  ensureEntries(states_, cloudIds);
}

std::vector<std::u16string> CloudSyncStates::cloudIds() const {
  MutexLock lock(mutex_);
  std::vector<std::u16string> ids;
  ids.reserve(states_.size());
  for (const auto& [id, state] : states_) ids.push_back(id);
  return ids;
}

double CloudSyncStates::quotaPercentage(const std::u16string& cloudId) {
  return filespanel::quotaPercentage(get(cloudId));
}

}  // namespace filespanel
