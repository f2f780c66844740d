/*
 * Keeps two maps by cloud id, the last view sent and the item errors, under one mutex. ViewSender
 * compares a cloud's state with its last view to decide whether to send; ViewSettler empties the
 * error list before it gathers new errors. Session events reset both maps.
 */
#include "view/view_records.h"

#include <utility>

namespace filespanel {

LastViewSent ViewRecords::lastSent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  return lastSent_[cloudId];
}

void ViewRecords::setLastSent(const std::u16string& cloudId, LastViewSent sent) {
  MutexLock lock(mutex_);
  lastSent_[cloudId] = std::move(sent);
}

void ViewRecords::forgetLastSent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  lastSent_[cloudId] = LastViewSent{};
}

void ViewRecords::zeroLastSentIfPresent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = lastSent_.find(cloudId);
  if (it != lastSent_.end()) it->second = LastViewSent{};
}

void ViewRecords::clearLastSent() {
  MutexLock lock(mutex_);
  lastSent_.clear();
}

std::vector<std::u16string> ViewRecords::itemErrors(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  auto it = itemErrors_.find(cloudId);
  // The list is copied while the lock is held, so the caller's copy stays unchanged by later
  // appends.
  return it == itemErrors_.end() ? std::vector<std::u16string>() : it->second;
}

void ViewRecords::emptyItemErrors(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  itemErrors_[cloudId].clear();
}

void ViewRecords::emptyItemErrorsIfPresent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = itemErrors_.find(cloudId);
  if (it != itemErrors_.end()) it->second.clear();
}

bool ViewRecords::appendItemError(const std::u16string& cloudId, std::u16string error) {
  MutexLock lock(mutex_);
  std::vector<std::u16string>& list = itemErrors_[cloudId];
  // With 49 entries the error becomes the 50th; with 50 it is dropped and the earlier ones stay.
  if (list.size() >= kMaxItemErrors) return false;
  list.push_back(std::move(error));
  return true;
}

void ViewRecords::clear() {
  MutexLock lock(mutex_);
  lastSent_.clear();
  itemErrors_.clear();
}

void ViewRecords::userSignedOut() { clear(); }

void ViewRecords::reconnectingToEngine(const std::vector<std::u16string>& cloudIds) {
  // Each call locks for itself, so other threads can get in between two clouds, or between a
  // cloud's view and its errors.
  for (const std::u16string& cloudId : cloudIds) {
    zeroLastSentIfPresent(cloudId);
    emptyItemErrorsIfPresent(cloudId);
  }
}

void ViewRecords::preparingSignIn(const std::vector<std::u16string>& cloudIds) {
  MutexLock lock(mutex_);
  ensureEntries(lastSent_, cloudIds);
  auto errors = itemErrors_.begin();
  for (const std::u16string& cloudId : cloudIds) {
    // The hint is the place after the previous cloud's entry, which makes ascending ids cheap to
    // insert; another order costs only a search. An existing list is kept, then emptied.
    errors = itemErrors_.try_emplace(errors, cloudId);
    (errors++)->second.clear();
  }
}

}  // namespace filespanel
