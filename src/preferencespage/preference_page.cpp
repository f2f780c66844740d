#include "preferencespage/preference_page.h"

#include "foundation/file_utils.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "productdb/pim_db_interface.h"
#include "view/ui_channel.h"

namespace filespanel {
// Fixed wire texts: the message names, element names, action names and log lines of this file
// are what the container, the page and log readers match on, byte for byte.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";

const char16_t* checkedWord(bool checked) { return checked ? u"checked" : u"unchecked"; }

// The installed sync engine's name, when the installer's database knows it.
void addSyncVersion(PayloadBuilder& page, HostSender& host, const std::u16string& label) {
  std::u16string name;
  // An unknown name leaves out both elements, so the label is not sent without its value.
  if (!getSyncEngineDisplayName(host.hostCallbacks()->log(), name)) return;
  page.add(u"syncVersionText", label);
  page.add(u"syncVersionValue", name);
}

// The four transfer speeds the page offers: the value handed to the engine and the text that
// names it. "max" is the speed the panel starts with.
struct TransferSpeed {
  const char16_t* value;
  TextKey name;
};
constexpr TransferSpeed kTransferSpeeds[] = {{u"max", TextKey::PreferencesOption1},
                                             {u"fast", TextKey::PreferencesOption2},
                                             {u"medium", TextKey::PreferencesOption3},
                                             {u"slow", TextKey::PreferencesOption4}};

}  // namespace

std::u16string PreferencePage::speedName(const std::u16string& value) const {
  for (const TransferSpeed& speed : kTransferSpeeds) {
    if (value == speed.value) return text(speed.name);
  }
  // A value the engine chose itself has no name of ours; it is shown as the engine gave it.
  return value;
}

std::u16string PreferencePage::speedValue(const std::u16string& chosen) const {
  for (const TransferSpeed& speed : kTransferSpeeds) {
    const std::u16string name = text(speed.name);
    if (chosen == speed.value || (!name.empty() && chosen == name)) return speed.value;
  }
  return chosen;
}

void PreferencePage::addSpeeds(PayloadBuilder& page) const {
  const std::u16string download = p_.preferences.downloadSpeed();
  const std::u16string upload = p_.preferences.uploadSpeed();
  page.add(u"downloadSpeed", download);
  page.add(u"uploadSpeed", upload);
  page.add(u"downloadSpeedText", speedName(download));
  page.add(u"uploadSpeedText", speedName(upload));
}

PreferencePage::PreferencePage(const Collaborators& collaborators)
    : p_(collaborators),
      panel_(std::make_shared<UnboundViewPanelState>(collaborators.host.hostCallbacks())),
      session_(std::make_shared<UnboundPreferencePageSession>(collaborators.host.hostCallbacks())) {
}

void PreferencePage::registerMessages(HandlerTable& table) {
  using PlainMember = HandlerResult (PreferencePage::*)(HandlerResult);
  using DataMember = HandlerResult (PreferencePage::*)(HandlerResult, const std::u16string&);
  // The member pointer is copied into the stored handler, but the page itself is captured as a
  // bare pointer, so it must outlive the table's use of these handlers. Message data is dropped
  // here, as these members take none.
  const auto plain = [&](const char16_t* name, PlainMember member) {
    table.onData(name, [this, member](HandlerResult result, const std::u16string&) {
      return (this->*member)(std::move(result));
    });
  };
  const auto withData = [&](const char16_t* name, DataMember member) {
    table.onData(name, [this, member](HandlerResult result, const std::u16string& data) {
      return (this->*member)(std::move(result), data);
    });
  };
  plain(u"ShowingPreferences", &PreferencePage::onShowingPreferences);
  plain(u"CreatePrefsView", &PreferencePage::onCreatePrefsView);
  withData(u"HandlePrefMessagesFromUI", &PreferencePage::onPrefMessage);
  withData(u"TurnFileSyncOn", &PreferencePage::onTurnFileSyncOn);
  withData(u"GetFileSyncPref", &PreferencePage::onGetFileSyncPref);
}

// A frozen or masked panel decides at once; otherwise the control also needs a usable cloud and a
// processed auth grant. One shared_ptr is held so that all the checks ask the same panel.
bool PreferencePage::isPrefsSyncControlDisabled() {
  const std::shared_ptr<ViewPanelState> panel = panel_.get();
  if (panel->isPanelFrozen() || panel->isPanelMasked()) return true;
  return noCloudUsable(*panel, p_.clouds.cloudCounts()) || !session_->isAuthGrantProcessed();
}

// A masked panel answers false whatever isTYEPEnabled() says.
bool PreferencePage::isPrivateCloudMode() {
  const std::shared_ptr<ViewPanelState> panel = panel_.get();
  return !panel->isPanelMasked() && panel->isTYEPEnabled();
}

// The id is used as given, without checking that the cloud exists; callers do that with
// listsCloud().
std::u16string PreferencePage::cloudOrActive(const std::u16string& cloudId) {
  return cloudId.empty() ? p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored) : cloudId;
}

// Works out the four fields both documents share. With an enabled control and a preference of
// "paused", the switch is "true" and the state "undisabled"; a disabled control gives "false"
// whatever is stored.
PreferencePage::PageValues PreferencePage::pageValues() {
  PageValues values;
  const bool disabled = isPrefsSyncControlDisabled();
  values.syncOnOffControlState = disabled ? u"disabled" : u"undisabled";
  values.userPreferenceIsFileSyncOn = u"false";
  // Leaves before the preference lookup, so the description and location are not filled in.
  if (disabled) return values;
  const std::u16string active = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // No entry is made up for a panel without an active cloud.
  const CloudPreference preference =
      active.empty() ? CloudPreference{} : p_.preferences.cloudPreference(active);
  values.fileSyncOffDescText = text(TextKey::PreferencesFileSyncOffDesc);
  // A paused cloud, or one never set, still counts as on: only "off" turns the switch off.
  values.userPreferenceIsFileSyncOn = preference.syncPreference == u"off" ? u"false" : u"true";
  std::u16string location = preference.folderLocation;
  // The page gets what RemoveFileSpec leaves of the stored path; without a folder, or when the
  // call fails, syncLocation is not set.
  if (!location.empty() && RemoveFileSpec(location)) values.syncLocation = location;
  return values;
}

HandlerResult PreferencePage::onCreatePrefsView(HandlerResult result) {
  p_.localization.initPrefsLocalization();
  p_.storage.loadPreferences();
  PayloadBuilder page(u"data");
  addSyncVersion(page, p_.host, text(TextKey::SyncVersionText));
  page.add(u"chooseCloudTitle", text(TextKey::PreferencesChooseCloudTitle));
  page.add(u"chooseCloudDesc", text(TextKey::PreferencesChooseCloudDesc));
  page.add(u"textSyncOnOffSetting", text(TextKey::PreferencesSyncing));
  page.add(u"textOnSetting", text(TextKey::PreferencesRadioButtonOn));
  page.add(u"textOffSetting", text(TextKey::PreferencesRadioButtonOff));
  const PageValues values = pageValues();
  page.add(u"fileSyncOffDescText", values.fileSyncOffDescText);
  page.add(u"userPreferenceIsFileSyncOn", values.userPreferenceIsFileSyncOn);
  page.add(u"syncLocation", values.syncLocation);
  page.add(u"syncOnOffControlState", values.syncOnOffControlState);
  page.add(u"textSyncLocation", text(TextKey::PreferencesFolderLocation));
  page.add(u"textSyncLocationButton", text(TextKey::PreferencesChangeButtonWin));
  page.add(u"textTransferSpeed", text(TextKey::PreferencesTransferSpeed));
  page.add(u"textDownload", text(TextKey::PreferencesDownload));
  page.add(u"textUpload", text(TextKey::PreferencesUpload));
  page.add(u"transferSpeedOption1", text(TextKey::PreferencesOption1));
  page.add(u"transferSpeedOption2", text(TextKey::PreferencesOption2));
  page.add(u"transferSpeedOption3", text(TextKey::PreferencesOption3));
  page.add(u"transferSpeedOption4", text(TextKey::PreferencesOption4));
  for (size_t i = 0; i < std::size(kTransferSpeeds); ++i) {
    page.add(u"transferSpeedValue" + IntToString(static_cast<int32_t>(i + 1)),
             kTransferSpeeds[i].value);
  }
  addSpeeds(page);
  page.add(u"textShowHideNotifications", text(TextKey::PreferencesNotifyTitle));
  page.add(u"notificationPref1Name", text(TextKey::PreferencesNotifyArea));
  page.add(u"notificationPref1", checkedWord(p_.preferences.showTrayNotifications.load()));
  if (isPrivateCloudMode()) {
    page.addFlag(u"isWaitingForUpdateActiveCloudCompleted",
                 p_.lifecycle.flags().isWaitingForUpdateActiveCloudCompleted.load());
  }
  const std::u16string markup = page.finish();
  if (!markup.empty())
    p_.host.sendToApplet(kUiAppletId, kUiAppletVersion, u"CreatePrefView", markup);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PreferencePage::onShowingPreferences(HandlerResult result) {
  // Neither a cloud-data error nor a failed job of the active cloud is covered by the page.
  const std::u16string active = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  if (p_.clouds.cloudDataState() == 0 || p_.clouds.cloudJobState(active) == kCloudJobFailed) {
    return answer(std::move(result), kStatusSuccess);
  }
  PayloadBuilder page(u"data");
  addSyncVersion(page, p_.host, text(TextKey::SyncVersionText));
  const PageValues values = pageValues();
  page.add(u"syncOnOffControlState", values.syncOnOffControlState);
  page.add(u"fileSyncOffDescText", values.fileSyncOffDescText);
  page.add(u"userPreferenceIsFileSyncOn", values.userPreferenceIsFileSyncOn);
  page.add(u"syncLocation", values.syncLocation);
  addSpeeds(page);
  page.add(u"notificationPref1Value", checkedWord(p_.preferences.showTrayNotifications.load()));
  if (isPrivateCloudMode()) {
    page.addFlag(u"isWaitingForUpdateActiveCloudCompleted",
                 p_.lifecycle.flags().isWaitingForUpdateActiveCloudCompleted.load());
  }
  const std::u16string markup = page.finish();
  if (!markup.empty()) {
    p_.host.sendToApplet(kUiAppletId, kUiAppletVersion, u"ShowingPreferences", markup);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult PreferencePage::onPrefMessage(HandlerResult result, const std::u16string& data) {
  p_.host.log(kLogInfo, kTag, u"HandlePrefMessagesFromUI....%s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string action = parser.valueForXQuery(u"//userAction");
  if (action.empty()) return answer(std::move(result), kStatusFailure);
  if (action == u"SyncVersionStringClicked") {
    p_.links.container().launchKeyraJumpURL(text(TextKey::ReleaseNotesLinkStr));
  }
  const std::u16string value = parser.valueForXQuery(u"//value");
  const std::u16string cloudId = parser.valueForXQuery(u"//cloudID");
  if (value.empty() || cloudId.empty()) return answer(std::move(result), kStatusFailure);
  // The page names the cloud it shows; one the user does not have changes nothing.
  if (!p_.clouds.listsCloud(cloudId)) {
    p_.host.log(kLogWarning, kTag, u"HandlePrefMessagesFromUI: unknown cloudId : %s", cloudId);
    return answer(std::move(result), kStatusFailure);
  }
  applyPageAction(action, value, cloudId);
  return answer(std::move(result), kStatusSuccess);
}

void PreferencePage::applyPageAction(const std::u16string& action, const std::u16string& value,
                                     const std::u16string& cloudId) {
  if (action == u"SyncOn") {
    if (value == u"true") {
      p_.lifecycle.turnSyncOn(SyncOnKind::kTurnOn, kTriggerPreferences, cloudId,
                              AfterEnable::kStay);
    } else {
      p_.lifecycle.turnSyncOff(SyncOffKind::kTurnOff, kTriggerPreferences, cloudId,
                               JobMemory::kForget);
    }
  } else if (action == u"fileShowOsNotification") {
    p_.storage.storeTrayNotificationSwitch(value == u"true");
  } else if (action == u"ChangeDownloadSpeed") {
    p_.preferences.setDownloadSpeed(speedValue(value));
    p_.lifecycle.sendEnginePreferences();
  } else if (action == u"ChangeUploadSpeed") {
    p_.preferences.setUploadSpeed(speedValue(value));
    p_.lifecycle.sendEnginePreferences();
  } else if (action == u"ChangeFolderLocation") {
    // No self-update may replace the applications while the user picks the new folder.
    session_->holdSelfUpdate();
    PayloadBuilder request(u"data");
    request.add(u"cloudID", cloudId);
    p_.links.nativeContainer().showFileOpenDialogWithData(request.finish());
  }
}

HandlerResult PreferencePage::onTurnFileSyncOn(HandlerResult result, const std::u16string& data) {
  XMLParser parser;
  std::u16string source;
  std::u16string cloudId;
  // Unreadable data is no error: both texts stay empty, and the empty id stands for the active
  // cloud.
  if (parser.initWithXMLString(data)) {
    source = parser.valueForXQuery(u"/filePrefs/source");
    cloudId = parser.valueForXQuery(u"/filePrefs/cloudId");
  }
  const std::u16string cloud = cloudOrActive(cloudId);
  if (p_.clouds.listsCloud(cloud)) {
    p_.lifecycle.turnSyncOn(SyncOnKind::kTurnOn, source, cloud, AfterEnable::kStay);
  } else {
    p_.host.log(kLogWarning, kTag, u"TurnFileSyncOn: unknown cloudId : %s", cloud);
  }
  return answer(std::move(result), kStatusSucccess);
}

HandlerResult PreferencePage::onGetFileSyncPref(HandlerResult result, const std::u16string& data) {
  XMLParser parser;
  std::u16string cloudId;
  if (parser.initWithXMLString(data)) cloudId = parser.valueForXQuery(u"//cloudId");
  const std::u16string cloud = cloudOrActive(cloudId);
  std::u16string status;
  // A cloud the user does not have has no status to tell, nor one whose status cannot be read.
  if (p_.clouds.listsCloud(cloud) &&
      p_.syncPorts.records->readSyncStatus(cloud, status) != StoreRead::kFound) {
    status.clear();
  }
  PayloadBuilder prefs(u"filePrefs");
  prefs.add(u"fileSync", status);
  result.text = prefs.finish();
  if (result.text.empty()) return answer(std::move(result), kStatusFailure);
  return result;
}

}  // namespace filespanel
