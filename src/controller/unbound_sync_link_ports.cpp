#include "controller/unbound_sync_link_ports.h"

#include "foundation/log_sink.h"

namespace filespanel {

// Dereferences callbacks_ without a null check, so the HostCallbacks given to the constructor must
// be non-null and outlive this object.
void UnboundSyncLinkPorts::skipped(const char16_t* what, const std::u16string& cloudId) const {
  writeLog(callbacks_->log(), kLogTrace, kComponentPanel, u"FilesAppBLMessageProcessor",
           u"Not bound yet, skipped: %s for cloudId : %s", what, cloudId);
}

// False tells the caller that there is no folder; the path argument keeps whatever it held before.
bool UnboundSyncLinkPorts::ensureSyncFolder(const std::u16string& cloudId, std::u16string&) {
  skipped(u"ensureSyncFolder", cloudId);
  return false;
}
bool UnboundSyncLinkPorts::needsFolderRelocation() { return false; }
bool UnboundSyncLinkPorts::relocateSyncFolders() {
  // The empty cloud id marks a call that concerns no single cloud, as announceCloudList,
  // loadPreferences and runSignInTasks do too.
  skipped(u"relocateSyncFolders", u"");
  return false;
}
void UnboundSyncLinkPorts::openSyncFolder(const std::u16string& cloudId) {
  skipped(u"openSyncFolder", cloudId);
}
void UnboundSyncLinkPorts::showPathInSyncFolder(const std::u16string& cloudId,
                                                const std::u16string&) {
  skipped(u"showPathInSyncFolder", cloudId);
}
// False is the interface's answer for "none is stored", so a caller sees a cloud without a saved
// status, even after storeSyncStatus was called for it.
bool UnboundSyncLinkPorts::readSyncStatus(const std::u16string&, std::u16string&) { return false; }
void UnboundSyncLinkPorts::storeSyncStatus(const std::u16string& cloudId, const std::u16string&) {
  skipped(u"storeSyncStatus", cloudId);
}
bool UnboundSyncLinkPorts::readSyncFolderPath(const std::u16string&, std::u16string&) {
  return false;
}
void UnboundSyncLinkPorts::setFolderIconOnline(const std::u16string& cloudId,
                                               const std::u16string&) {
  skipped(u"setFolderIconOnline", cloudId);
}
void UnboundSyncLinkPorts::setFolderIconOffline(const std::u16string& cloudId,
                                                const std::u16string&) {
  skipped(u"setFolderIconOffline", cloudId);
}
void UnboundSyncLinkPorts::createFavorite(const std::u16string& cloudId, const std::u16string&) {
  skipped(u"createFavorite", cloudId);
}
void UnboundSyncLinkPorts::showFolderCreationFailedDialog(const std::u16string& cloudId,
                                                          const std::u16string&,
                                                          const std::u16string&,
                                                          const std::u16string&) {
  skipped(u"showFolderCreationFailedDialog", cloudId);
}
void UnboundSyncLinkPorts::showFolderRestoreFailedDialog(const std::u16string& cloudId,
                                                         const std::u16string&,
                                                         const std::u16string&,
                                                         const std::u16string&) {
  skipped(u"showFolderRestoreFailedDialog", cloudId);
}
void UnboundSyncLinkPorts::showFolderMissingDialog(const std::u16string& cloudId,
                                                   const std::u16string&, const std::u16string&,
                                                   const std::u16string&) {
  skipped(u"showFolderMissingDialog", cloudId);
}
// False means the restore failed, so a caller must not go on as if a new location had been chosen.
bool UnboundSyncLinkPorts::restoreOnMoveError(const std::u16string& cloudId,
                                              const std::u16string&) {
  skipped(u"restoreOnMoveError", cloudId);
  return false;
}
void UnboundSyncLinkPorts::showMoveFailure(const std::u16string& cloudId) {
  skipped(u"showMoveFailure", cloudId);
}
void UnboundSyncLinkPorts::announceCloudList() { skipped(u"announceCloudList", u""); }
void UnboundSyncLinkPorts::reportSyncSwitchResult(const std::u16string& cloudId, bool, bool) {
  skipped(u"reportSyncSwitchResult", cloudId);
}
void UnboundSyncLinkPorts::loadPreferences() { skipped(u"loadPreferences", u""); }
void UnboundSyncLinkPorts::runSignInTasks() { skipped(u"runSignInTasks", u""); }

}  // namespace filespanel
