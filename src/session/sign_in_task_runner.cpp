/*
 * Brings a signed-in user's panel up to syncing and later follows changes in that user's clouds.
 * The container's profile names the store's current user; folders, cloud list and job manager are
 * then set up for that user before the session is marked signed in. If the engine already runs,
 * the observer is registered, old jobs are destroyed and the active cloud's stored sync state is
 * applied; otherwise the tasks stop after the preferences. A later context update repeats only the
 * cloud part, and touches sync only when the list and the active cloud both changed.
 */
#include "session/sign_in_task_runner.h"

#include "foundation/xml_parser.h"

namespace filespanel {

// Fixed wire texts: the log tags and lines of this file are what log readers match on.
namespace {

constexpr const char16_t* kContainerTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";

// XML that does not parse gives a default-built profile and no error, so sign-in goes on with it
// as far as initFoldersForUser().
UserProfileCopy parseProfile(const std::u16string& xml) {
  UserProfileCopy user;
  XMLParser parser;
  if (parser.initWithXMLString(xml)) {
    parser.stringValueForXQuery(u"//profileData/Email", user.email);
    parser.stringValueForXQuery(u"//profileData/UserID", user.userId);
    parser.stringValueForXQuery(u"//profileData/AccountType", user.accountType);
  }
  return user;
}

}  // namespace

SignInTaskRunner::SignInTaskRunner(const Collaborators& collaborators)
    : p_(collaborators),
      folders_(std::make_shared<UnboundUserFolders>(collaborators.host.hostCallbacks())),
      screens_(std::make_shared<UnboundPanelScreens>(collaborators.host.hostCallbacks())) {}

// The mask wins over both enable flags: a masked panel gets neither public nor private clouds. The
// flags are read afresh on each call, so a later context update sees changes made since sign-in.
bool SignInTaskRunner::publicCloudAllowed() const {
  const SessionFlags& flags = p_.session.flags();
  return !flags.isPanelMasked.load() && flags.isFilesPanelEnabled.load();
}

bool SignInTaskRunner::privateCloudMode() const {
  const SessionFlags& flags = p_.session.flags();
  return !flags.isPanelMasked.load() && flags.isTYEPEnabled.load();
}

CloudNames SignInTaskRunner::cloudNames() { return p_.clouds.getCloudNames(); }

void SignInTaskRunner::runSignInTasks() {
  p_.host.log(kLogInfo, kContainerTag, u"Inside performTaskAfterSignInComplete");
  std::u16string profileXml;
  // Before initialization the client sends nothing, and the empty reply is an empty profile.
  if (!p_.links.container().getUserProfileXml(profileXml)) {
    p_.host.log(kLogInfo, kContainerTag, u"User profile is empty");
    screens_->showGlobalErrorScreen();
    return;
  }
  p_.host.log(kLogInfo, kContainerTag, u"User profile received successfully");
  const UserProfileCopy user = parseProfile(profileXml);
  // Must precede the folder set-up, because the store's operations on the current user take their
  // id from here.
  p_.store.setCurrentUser(user.email, user.userId, user.accountType);
  if (!folders_->initFoldersForUser(user, cloudNames(), p_.engine.userBucketId())) {
    screens_->showGlobalErrorScreen();
    return;
  }
  // Kept until the end of the tasks, where the active cloud is broadcast only if this call has not
  // announced it.
  const bool announced = p_.clouds.updateClouds(publicCloudAllowed(), privateCloudMode());
  p_.lifecycle.jobManager().setProfile(user);
  // The session's listeners drop the earlier session's bookkeeping before the user counts as
  // signed in: from then on the user's choice of cloud may create a job on another thread, which
  // must not be forgotten.
  p_.session.userSignedIn();
  // Needs the cloud list settled by updateClouds() and must come before applyStoredSyncState(),
  // which would otherwise act on statuses from before the migration. While the public cloud is not
  // allowed, the migration stays unmarked and a later sign-in can still do it.
  if (publicCloudAllowed()) migrateSyncPreference();
  p_.preferences.showTrayNotifications.store(p_.storage.isTrayNotificationEnabled());

  if (!p_.session.flags().isDriftwellLaunched.load()) {
    // The jobs are set up when the engine reports that it runs.
    p_.host.log(kLogInfo, kPanelTag, u"Driftwell is not launched when we received signin complete");
    return;
  }
  p_.host.log(kLogInfo, kPanelTag, u"Registering observers with driftwell from signin complete");
  p_.lifecycle.registerObserver();
  const std::u16string active = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // Blocks until the old jobs are gone, so the state applied next does not meet them.
  p_.lifecycle.destroyAllJobsAndWait(active);
  p_.lifecycle.applyStoredSyncState(active);
  if (!active.empty() && !announced) p_.clouds.broadcastActiveCloud(active, true);
  p_.view.refreshView(active);
}

void SignInTaskRunner::migrateSyncPreference() {
  if (p_.storage.hasMigratedSyncPreference()) return;
  p_.host.log(kLogInfo, kPanelTag, u"We are doing the migration activity for sync preference");
  // Marked before the statuses are written, so a later sign-in cannot repeat the migration over
  // choices made since.
  p_.storage.markSyncPreferenceMigrated();
  std::u16string legacy;
  if (!p_.storage.readLegacySyncPreference(legacy)) {
    legacy = p_.preferences.isDefaultFileSyncOn.load() ? u"on" : u"off";
  }
  const std::vector<std::u16string> ids = p_.clouds.getCloudIds();
  // One cloud inherits the old switch and the others start off. With clouds A, B, C, active B and
  // legacy "on", the list is B on, A off, C off; with no active cloud, A inherits it.
  std::u16string target = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  if (target.empty() && !ids.empty()) target = ids.front();
  SyncStatusList statuses;
  if (!target.empty()) statuses.emplace_back(target, legacy);
  for (const std::u16string& id : ids) {
    if (id != target) statuses.emplace_back(id, u"off");
  }
  p_.syncPorts.records.get()->storeSyncStatuses(statuses);
  p_.host.log(kLogInfo, kPanelTag, u"Migration activity is completed for sync preference");
}

void SignInTaskRunner::postUserContextData() {
  p_.host.log(kLogInfo, kContainerTag, u"Inside postUserContextData");
  if (!p_.session.isSignedIn()) return;
  p_.tray.setErrorPin(false);
  p_.tray.changeNotificationIcon(kIconNormal);
  folders_->updateCurrentUserCloudsData(cloudNames());
  // Read before updateClouds(), which can settle another active cloud and leave nothing to compare
  // with.
  const std::u16string previous = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  const bool changed = p_.clouds.cloudListChanged();
  p_.clouds.updateClouds(publicCloudAllowed(), privateCloudMode());
  if (!changed) return;
  const std::u16string active = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // If the active cloud moves from A to B, A is paused with its job memory kept, then B's stored
  // state is applied. If it stays the same, only the list is announced.
  if (active != previous) {
    // The switch is the panel's own bookkeeping: the user's stored preference stays.
    p_.lifecycle.turnSyncOff(SyncOffKind::kPause, kTriggerNone, previous, JobMemory::kKeep);
    p_.lifecycle.applyStoredSyncState(active);
  }
  p_.syncPorts.filesService->announceCloudList();
}

}  // namespace filespanel
