#include "session/container_notifications.h"

#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/xml_parser.h"
#include "host/analytics_event.h"
#include "session/container_menu.h"
#include "sync/driftwell_state.h"

namespace filespanel {

// Fixed wire texts: the message names, feature ids, log tags and lines of this file are what the
// container, the UI and log readers match on, byte for byte.
namespace {

constexpr const char16_t* kTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
constexpr const char16_t* kContainerApplet = u"K7Container_BL";
constexpr const char16_t* kDefaultFileSyncFeature =
    u"com.quorvin.oobe.hub.v1.files.defaultFileSync";
constexpr const char16_t* kFilesPanelFeature = u"com.quorvin.oobe.hub.v1.filesPanelEnabled";
constexpr const char16_t* kPrivateCloudFeature = u"com.quorvin.oobe.hub.v1.tyePrivate";

// The text of the element's first child of that name (empty when there is none).
std::u16string childText(XMLParser& parser, const XMLNode& element, const char16_t* name) {
  long count = 0;
  XMLNodeList children = parser.getChildNodesOfNode(element, count);
  for (long i = 0; i < count; ++i) {
    XMLNode child = parser.getNodeAtIndexFromNodeList(children, i);
    if (XMLParser::nameOf(child) == name) return XMLParser::textOf(child);
  }
  return u"";
}

}  // namespace

ContainerNotifications::ContainerNotifications(const Collaborators& collaborators)
    : p_(collaborators),
      recent_(std::make_shared<UnboundRecentFileLists>(collaborators.host.hostCallbacks())),
      screens_(std::make_shared<UnboundPanelScreens>(collaborators.host.hostCallbacks())) {}

// The registered callbacks capture this, so the object must stay alive and in place for as long as
// the table can call them. They hold the member pointer by value and therefore outlast the two
// local helpers.
void ContainerNotifications::registerMessages(HandlerTable& table) {
  using DataMember =
      HandlerResult (ContainerNotifications::*)(HandlerResult, const std::u16string&);
  using PlainMember = HandlerResult (ContainerNotifications::*)(HandlerResult);
  const auto withData = [&](const char16_t* name, DataMember member) {
    table.onData(name, [this, member](HandlerResult result, const std::u16string& data) {
      return (this->*member)(std::move(result), data);
    });
  };
  const auto plain = [&](const char16_t* name, PlainMember member) {
    table.onData(name, [this, member](HandlerResult result, const std::u16string&) {
      return (this->*member)(std::move(result));
    });
  };
  withData(u"ShowView", &ContainerNotifications::onShowView);
  plain(u"GetMenuList", &ContainerNotifications::onGetMenuList);
  withData(u"ContainerMenuItemClicked", &ContainerNotifications::onMenuItemClicked);
  withData(u"UserContextData", &ContainerNotifications::onUserContextData);
  plain(u"PanelsAPSData", &ContainerNotifications::onPanelsApsData);
  withData(u"TrayNotificationclicked", &ContainerNotifications::onTrayNotificationClicked);
  // These two messages share a handler because both clicks just bring up the panel's tab; their
  // data is dropped.
  plain(u"FilesGlobalErrorNotificationclicked", &ContainerNotifications::onShowTabClicked);
  plain(u"TYEPrivateTrayNotificationClicked", &ContainerNotifications::onShowTabClicked);
  withData(u"TrayNotificationClickedForFileOperation",
           &ContainerNotifications::onFileOperationClicked);
  plain(u"CanOpenTYFFolder", &ContainerNotifications::onCanOpenFolder);
  plain(u"OpenTYFFolder", &ContainerNotifications::onOpenFolder);
  plain(u"GetPreferencesMetadata", &ContainerNotifications::onPreferencesMetadata);
}

// The id can be empty, which onCanOpenFolder and onOpenFolder test for before using it.
std::u16string ContainerNotifications::activeCloudId() {
  return p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
}

HandlerResult ContainerNotifications::onShowView(HandlerResult result, const std::u16string& data) {
  XMLParser parser;
  std::u16string visible;
  if (parser.initWithXMLString(data)) parser.stringValueForXQuery(u"//isvisible", visible);
  if (visible == u"1") {
    p_.ui.setPanelVisible(true);
    p_.host.sendToAppletFlagged(u"HomePanel_BL", u"1.0", u"UpdatePanelsVisitedStatus",
                                u"<TabId>FilesPanel_BL</TabId>");
    p_.host.log(kLogInfo, kTag, u"Showing Files App Panel. Refreshing all info on ShowView");
    p_.lifecycle.refreshQuota(EnginePreferences::kKeep, u"");
    p_.view.settleViewState(DriftwellStateNone, StatusFields(), u"");
  } else {
    p_.ui.setPanelVisible(false);
    if (p_.tray.isErrorPinShown()) p_.tray.setErrorPin(false);
  }
  p_.host.sendToRelatedApplet(u"ShowView", data, 1);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onGetMenuList(HandlerResult result) {
  ContainerMenuInput input;
  input.cloudId = activeCloudId();
  // The callback changes nothing and returns by value, so update serves here as a read: the menu
  // is built from a copy that later state changes do not touch.
  input.state = p_.states.update(input.cloudId, [](CloudSyncState& state) { return state; });
  input.syncPreference = p_.preferences.syncPreference(input.cloudId);
  input.switchPending = p_.jobs.isPending(input.cloudId);
  input.recent = recent_->recentFiles(input.cloudId);
  result.text = buildContainerMenu(input, p_.localization.texts());
  return result;
}

HandlerResult ContainerNotifications::onMenuItemClicked(HandlerResult result,
                                                        const std::u16string& data) {
  XMLParser parser;
  parser.initWithXMLString(data);
  const std::u16string context = parser.valueForXQuery(u"//context");
  // The click message is not asked for a cloud id, so the choice acts on the cloud active now,
  // even if the menu was built for another.
  const std::u16string active = activeCloudId();
  if (context == u"MenuOpenTYFolder") {
    p_.lifecycle.openFolder(active, u"");
  } else if (context == u"ContextMenuPauseSync") {
    p_.lifecycle.turnSyncOff(SyncOffKind::kPause, kTriggerSettings, active, JobMemory::kKeep);
  } else if (context == u"ContextMenuResumeSync") {
    p_.lifecycle.turnSyncOn(SyncOnKind::kResume, kTriggerSettings, active, AfterEnable::kStay);
  } else {
    // Whatever is not one of the three fixed contexts lands here. A recent file's context holds no
    // fixed name but a nested path, written by addRecentFiles, and that path is what gets opened.
    p_.lifecycle.openFolder(active, parser.valueForXQuery(u"//context/recentfile/filePath"));
  }
  return answer(std::move(result), kStatusSuccess);
}

void ContainerNotifications::applyFeatureEntry(const std::u16string& id,
                                               const std::u16string& state,
                                               const std::u16string& data) {
  if (id == kDefaultFileSyncFeature) {
    p_.preferences.isDefaultFileSyncOn.store(state == u"ON");
  } else if (id == kFilesPanelFeature) {
    p_.session.filesPanelFeatureReported(state != u"false");
  } else if (id == kPrivateCloudFeature) {
    const bool enabled = state == u"ENABLED";
    p_.session.privateCloudFeatureReported(enabled);
    if (enabled && !p_.session.flags().isPanelMasked.load()) p_.clouds.parseCloudFeatureData(data);
  }
}

HandlerResult ContainerNotifications::onUserContextData(HandlerResult result,
                                                        const std::u16string& data) {
  p_.host.log(kLogInfo, kTag, u"Inside UserContextData");
  XMLParser parser;
  // Leaving here means no feature is applied, the UI is not told and no sign-in work is posted.
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  long count = 0;
  XMLNodeList entries = parser.getNodeListForXQuery(u"//feature-response/feature-entry", count);
  for (long i = 0; i < count; ++i) {
    XMLNode entry = parser.getNodeAtIndexFromNodeList(entries, i);
    XMLTextMap attributes = parser.getAttrsMapOfNode(entry);
    // Each entry's own data child: another entry's data is not this feature's.
    applyFeatureEntry(attributes[u"id"], attributes[u"state"], childText(parser, entry, u"data"));
  }
  if (!p_.ui.instances().empty()) {
    // Read from the session flags after the loop, not from the entries: the loop may just have
    // changed them, and a message without the private cloud entry keeps the earlier setting.
    const bool privateMode =
        p_.session.flags().isTYEPEnabled.load() && !p_.session.flags().isPanelMasked.load();
    PayloadBuilder tab(u"data");
    tab.add(u"tabDisplayName", privateMode
                                   ? p_.clouds.getActiveCloudName(ActiveCloudCheck::kAsStored)
                                   : p_.localization.text(TextKey::Title));
    p_.host.sendToAppletFlagged(kUiAppletId, kUiAppletVersion,
                                privateMode ? u"EnableTYEPFeature" : u"DisableTYEPFeature",
                                tab.finish());
  }
  // Posted last, so the flags from this message are already set when the sign-in work starts.
  p_.signIn.postUserContextData();
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onPanelsApsData(HandlerResult result) {
  p_.host.log(kLogInfo, kPanelTag, u"Inside PanelsAPSData");
  if (!p_.session.isSignedIn()) return answer(std::move(result), kStatusSuccess);
  const bool hidden = p_.session.isPanelUIHidden();
  if (hidden == p_.session.flags().isPanelHidden.load()) {
    p_.host.log(kLogInfo, kTag, u"postUserContextData: Visibility of files panel same");
    return answer(std::move(result), kStatusSuccess);
  }
  p_.host.log(kLogInfo, kTag, u"postUserContextData: Visibility of files panel changed");
  p_.session.panelVisibilityAnswered(hidden);
  const std::u16string active = activeCloudId();
  if (hidden) {
    p_.lifecycle.destroyAllJobs(active);
    p_.jobs.takeJobs();
    p_.viewRecords.clearLastSent();
  } else {
    p_.lifecycle.applyStoredSyncState(active);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onTrayNotificationClicked(HandlerResult result,
                                                                const std::u16string& data) {
  // The UI is started before the data is parsed and its reply awaited, so it is up when the error
  // list is requested. A message that does not parse therefore still launches the UI, but is
  // answered with failure.
  p_.ui.launchIfNotRunning(UiDelivery::kWaitForReply);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  screens_->showErrorList(parser.valueForXQuery(u"//cloudId"));
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onShowTabClicked(HandlerResult result) {
  // Only the exact text "false" holds back ShowTab; any other reply, an empty one included, lets
  // it be sent.
  if (p_.ui.launchIfNotRunning(UiDelivery::kAsynchronous) != u"false") {
    p_.host.sendToApplet(kContainerApplet, p_.host.appletVersion(), u"ShowTab",
                         p_.ui.launchArguments());
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onFileOperationClicked(HandlerResult result,
                                                             const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = parser.valueForXQuery(u"//cloudId");
  const std::u16string path = parser.valueForXQuery(u"//path");
  p_.host.log(kLogFine, kTag,
              u"Recieved TrayNotificationClickedForFileOperation response with cloudId : %s and "
              u"path : %s",
              cloudId, path);
  // The local shared pointer keeps this implementation alive until the call is done, even if
  // another one is bound meanwhile.
  const std::shared_ptr<SyncFolders> folders = p_.syncPorts.folders.get();
  // With a path, that item is shown inside the cloud's folder; without one, the folder itself is
  // opened.
  if (!path.empty()) {
    folders->showPathInSyncFolder(cloudId, path);
  } else {
    folders->openSyncFolder(cloudId);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onCanOpenFolder(HandlerResult result) {
  const std::u16string active = activeCloudId();
  std::u16string folder;
  const bool can = !active.empty() &&
                   p_.syncPorts.records->readSyncFolderPath(active, folder) == StoreRead::kFound &&
                   PathExists(folder);
  return answer(std::move(result), can ? u"true" : u"false");
}

HandlerResult ContainerNotifications::onOpenFolder(HandlerResult result) {
  const std::u16string active = activeCloudId();
  // With no active cloud nothing is opened, yet the container still gets success.
  if (!active.empty()) p_.lifecycle.openFolder(active, u"");
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ContainerNotifications::onPreferencesMetadata(HandlerResult result) {
  // A hidden panel returns the result untouched, without metadata, so no preference page is
  // described.
  if (p_.session.isPanelUIHidden()) return result;
  PayloadBuilder metadata(u"PanelPreferencesMetadata");
  metadata.add(u"icon", u"Files");
  metadata.add(u"tabName", p_.localization.text(TextKey::Title));
  result.text = metadata.finish();
  return result;
}

void ContainerNotifications::upgradeStorage() {
  std::u16string url =
      p_.links.localConfig().getConfigValue(u"hubc.panel.files", u"UpgradeStorageUrl");
  if (url.empty()) url = p_.localization.text(TextKey::UpgradeStorageLink);
  p_.links.container().launchKeyraJumpURL(url);
  sendAnalyticsEvent(p_.host, u"HUBC_FILES_UPGRADE_STORAGE_CLICKED");
}

void ContainerNotifications::manageStorage() {
  p_.links.container().launchKeyraJumpURL(p_.localization.text(TextKey::ManageStorageLink));
  sendAnalyticsEvent(p_.host, u"HUBC_FILES_MANAGE_STORAGE_CLICKED");
}

}  // namespace filespanel
