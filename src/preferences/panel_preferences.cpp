#include "preferences/panel_preferences.h"

namespace filespanel {

CloudPreference PanelPreferences::cloudPreference(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  // operator[] inserts an empty entry for an unknown cloud, so after this read
  // hasCloudPreference() answers true for it.
  return cloudPreferences_[cloudId];
}

std::u16string PanelPreferences::syncPreference(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  return cloudPreferences_[cloudId].syncPreference;  // the one field, not the whole record
}

void PanelPreferences::setCloudPreference(const std::u16string& cloudId,
                                          CloudPreference preference) {
  MutexLock lock(mutex_);
  // Replaces the whole record, folder location included; to change one field, read the record
  // first.
  cloudPreferences_[cloudId] = std::move(preference);
}

void PanelPreferences::setSyncPreference(const std::u16string& cloudId,
                                         const std::u16string& value) {
  MutexLock lock(mutex_);
  cloudPreferences_[cloudId].syncPreference = value;
}

bool PanelPreferences::hasCloudPreference(const std::u16string& cloudId) const {
  MutexLock lock(mutex_);
  return cloudPreferences_.count(cloudId) != 0;
}

void PanelPreferences::resetIfPresent(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = cloudPreferences_.find(cloudId);
  // find() rather than operator[], which would create the absent cloud.
  if (it != cloudPreferences_.end()) it->second = CloudPreference{u"off", u""};
}

void PanelPreferences::clearCloudPreferences() {
  MutexLock lock(mutex_);
  cloudPreferences_.clear();
}

void PanelPreferences::userSignedOut() { clearCloudPreferences(); }

void PanelPreferences::reconnectingToEngine(const std::vector<std::u16string>& cloudIds) {
  for (const std::u16string& cloudId : cloudIds) resetIfPresent(cloudId);
}

void PanelPreferences::preparingSignIn(const std::vector<std::u16string>& cloudIds) {
  MutexLock lock(mutex_);
  ensureEntries(cloudPreferences_, cloudIds, CloudPreference{u"off", u""});
}

std::u16string PanelPreferences::downloadSpeed() const {
  MutexLock lock(mutex_);
  return downloadSpeed_;
}

std::u16string PanelPreferences::uploadSpeed() const {
  MutexLock lock(mutex_);
  return uploadSpeed_;
}

void PanelPreferences::setSpeeds(std::u16string download, std::u16string upload) {
  // One lock covers both speeds, so no reader gets in between the two writes.
  MutexLock lock(mutex_);
  downloadSpeed_ = std::move(download);
  uploadSpeed_ = std::move(upload);
}

void PanelPreferences::setDownloadSpeed(std::u16string download) {
  MutexLock lock(mutex_);
  downloadSpeed_ = std::move(download);
}

void PanelPreferences::setUploadSpeed(std::u16string upload) {
  MutexLock lock(mutex_);
  uploadSpeed_ = std::move(upload);
}

}  // namespace filespanel
