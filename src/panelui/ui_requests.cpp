/*
 * Handles the messages the panel UI and the home panel send: most handlers parse the XML they are
 * given, call the feature objects held in p_ and answer with a status text. Init sends the INIT
 * payload, marks the UI initialized and then replays dialogs, errors and views; OnUIQuit undoes
 * this by clearing view states and last-sent records. The choose-cloud result and the error
 * screen's reload both run updateCloudsInfo, which stores preferences, turns jobs off, waits, and
 * then starts creations. hasUIQuit_ carries one fact from a quit to the next INIT, which consumes
 * it.
 */
#include "panelui/ui_requests.h"

#include <map>
#include <utility>
#include <vector>

#include "foundation/clock.h"
#include "foundation/payload_builder.h"
#include "foundation/xml_parser.h"
#include "host/analytics_event.h"

namespace filespanel {
// Fixed wire texts: the message, element, attribute and action names and the log lines of this
// file are what the panel UI, the container and log readers match on.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
constexpr const char16_t* kContainerApplet = u"K7Container_BL";
constexpr int kUpdateCloudsWaitRounds = 5;
// A reload waits with this value for its own destroys and then runs updateCloudsInfo, which may
// wait again with 5, so one request can hold its thread through both waits.
constexpr int kReloadWaitRounds = 2;

// The attribute texts are kept raw. updateCloudsInfo compares syncPreference with kJobOn and
// kJobPaused, and any other text, an empty one included, leads to the turn-off branch.
struct CloudChoice {
  std::u16string id, name, syncPreference;
  bool active = false;
};

// The "cloud" elements of a choose-cloud result, in document order.
std::vector<CloudChoice> cloudChoices(XMLParser& parser) {
  std::vector<CloudChoice> choices;
  long count = 0;
  XMLNodeList list = parser.getNodeListForXQuery(u"//cloud", count);
  choices.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    // The four attributes are read where they are: a map of every attribute of each of a
    // thousand clouds cost more than the rest of the reading.
    const XMLNode node = parser.getNodeAtIndexFromNodeList(list, i);
    // The reference is filled before the next emplace_back, so it stays valid even if the vector
    // has to grow later.
    CloudChoice& choice = choices.emplace_back();
    choice.id = XMLParser::attributeOf(node, u"id");
    choice.name = XMLParser::attributeOf(node, u"name");
    choice.syncPreference = XMLParser::attributeOf(node, u"syncPreference");
    // Only the exact text "true" counts; "True", "1" or an empty value leaves the cloud inactive.
    choice.active = XMLParser::attributeOf(node, u"activeCloud") == u"true";
  }
  return choices;
}

}  // namespace

// Copying the collaborators copies references, so the objects behind them must outlive this one.
// screens_ starts with an unbound implementation, so a click that asks for the error list has an
// object to call even before bindScreens().
UiRequests::UiRequests(const Collaborators& collaborators)
    : p_(collaborators),
      screens_(std::make_shared<UnboundPanelScreens>(collaborators.host.hostCallbacks())) {}

void UiRequests::registerMessages(HandlerTable& table) {
  using Member = HandlerResult (UiRequests::*)(HandlerResult, const std::u16string&);
  const auto withData = [&](const char16_t* name, Member member) {
    // The handler copies this and member because it can be called after registerMessages has
    // returned. It does not keep the object alive, so UiRequests must outlive the handlers in the
    // table.
    table.onData(name, [this, member](HandlerResult result, const std::u16string& data) {
      return (this->*member)(std::move(result), data);
    });
  };
  withData(u"Init", &UiRequests::onInit);
  withData(u"OnUIQuit", &UiRequests::onUIQuit);
  withData(u"HandleMessagesFromUI", &UiRequests::onMessageFromUI);
  withData(u"openFolderForCloud", &UiRequests::onOpenFolderForCloud);
  withData(u"UpdateCloudsInfo", &UiRequests::onUpdateCloudsInfo);
  withData(u"HandleErrorScreenReloadClick", &UiRequests::onErrorScreenReload);
}

// One preference for all clouds together: a single cloud that is on decides at once, and paused
// counts only when none is on. Off, paused, on gives on; off, paused gives paused; an empty list
// gives "off".
std::u16string UiRequests::combinedSyncPreference() {
  bool paused = false;
  for (const std::u16string& cloudId : p_.clouds.getCloudIds()) {
    const std::u16string preference = p_.preferences.syncPreference(cloudId);
    if (preference == kJobOn) return kJobOn;
    if (preference == kJobPaused) paused = true;
  }
  return paused ? kJobPaused : u"off";
}

// Not a plain getter: it loads the preferences and clears hasUIQuit_, so a second call in a row no
// longer sees the quit that the first one reported.
std::u16string UiRequests::initData() {
  p_.host.log(kLogInfo, kPanelTag, u"Sending INIT message to UI");
  // Must come before combinedSyncPreference() below, which reads the preference of each cloud.
  p_.preferenceStorage.loadPreferences();
  const auto text = [this](TextKey key) { return p_.localization.text(key); };
  PayloadBuilder init(u"data");
  const bool choosingCloud = p_.session.isPrivateCloudMode() && p_.clouds.cloudDataState() != 0;
  // Whether the UI went away since the last start-up counts only for that start-up.
  const bool quit = hasUIQuit_.exchange(false);
  if (choosingCloud) {
    // The element is left out entirely when no cloud is being chosen. Otherwise it is true only if
    // the UI quit since the last INIT and the lifecycle is still waiting at this moment.
    init.addFlag(u"isWaitingForUpdateActiveCloudCompleted",
                 quit && p_.lifecycle.flags().isWaitingForUpdateActiveCloudCompleted.load());
  }
  init.add(u"selectedCloudId", p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored));
  init.add(u"syncPreference", combinedSyncPreference());
  init.addFlag(u"isTYEPEnabled", p_.session.isPrivateCloudMode());
  std::u16string tabName;
  if (choosingCloud) tabName = p_.clouds.getActiveCloudName(ActiveCloudCheck::kAsStored);
  // The localized title is the fallback for both cases: no cloud is being chosen, or the active
  // cloud's stored name is empty.
  init.add(u"tabDisplayName", tabName.empty() ? text(TextKey::Title) : tabName);

  const XMLNode screens = init.add(u"screens", u"");
  // Adds one screen node under "screens" with localized texts as its direct children, in the order
  // listed. It makes a single level and takes text keys only, so screens that need more are
  // written out by hand.
  const auto group = [&](const char16_t* name,
                         std::initializer_list<std::pair<const char16_t*, TextKey>> children) {
    const XMLNode node = init.add(screens, name, u"");
    for (const auto& [child, key] : children) init.add(node, child, text(key));
  };
  // Built by hand because bulletPoints is a further level inside the screen, which group() cannot
  // make.
  const XMLNode startSync = init.add(screens, u"startSync", u"");
  const XMLNode points = init.add(startSync, u"bulletPoints", u"");
  init.add(points, u"point1", text(TextKey::NotSyncedText1));
  init.add(points, u"point2", text(TextKey::NotSyncedText2));
  init.add(points, u"point3", text(TextKey::NotSyncedText3VR));
  init.add(startSync, u"infoText", text(TextKey::SyncOffMsgWin));
  init.add(startSync, u"syncButtonText", text(TextKey::StartSyncingButtonText));
  group(u"secondScreen", {{u"openFolderButtonText", TextKey::OpenTYFolderButtonTextWin},
                          {u"TYdotComButtonText", TextKey::OpenTYWebsiteButtonText},
                          {u"usedText", TextKey::UsedText},
                          {u"viewArchiveText", TextKey::ViewArchiveLinkText},
                          {u"upgradeStorageText", TextKey::UpgradeStorageLinkText},
                          {u"migratingInfoText1", TextKey::MigratingInfoText1},
                          {u"migratingInfoText2", TextKey::MigratingInfoText2},
                          {u"learnMoreLinkText", TextKey::LearnMoreLinkText},
                          {u"resumeSyncLinkText", TextKey::ResumeSyncLinkText},
                          {u"privateCloudStorageUsedText", TextKey::PrivateCloudStorageUsedText},
                          {u"privateCloudSharedText", TextKey::PrivateCloudSharedText},
                          {u"publicCloudSharedText", TextKey::PublicCloudSharedText}});
  init.add(screens, u"notSyncInfoTextMsg", text(TextKey::NotSyncedMsgWin));
  init.add(screens, u"notSyncInfoTextHeader", text(TextKey::SyncOffMsgWin));
  group(u"disabledScreen",
        {{u"filesDisabledScreenDescText", TextKey::Mask_NoStorageAvailable},
         {u"filesDisabledScreenHeaderText", TextKey::Mask_DisabledByAdministrator}});
  group(u"chooseCloudDialog", {{u"header", TextKey::ChooseCloudDialogHeader},
                               {u"changeCloudHeader", TextKey::ChangeCloudDialogHeader},
                               {u"headerText", TextKey::ChooseCloudDialogHeaderText},
                               {u"continueText", TextKey::ChooseCloudDialogContinueText},
                               {u"footer", TextKey::ChooseCloudDialogFooter},
                               {u"chooseCloudOption", TextKey::ChooseCloudOption}});
  group(u"errorScreen", {{u"errorTitle", TextKey::CloudErrorTitle},
                         {u"errorDesc", TextKey::CloudErrorDesc},
                         {u"contactCustomerSupport", TextKey::ErrorCustomerSupport},
                         {u"reload", TextKey::CloudErrorReload}});
  // Built by hand because the timeout is a fixed text and not a localized key.
  const XMLNode waiting = init.add(screens, u"waitingScreen", u"");
  init.add(waiting, u"loadtimedelayheading", text(TextKey::LoadTimeDelayHeading));
  init.add(waiting, u"loadtimedelaytimeout", u"120000");
  init.add(waiting, u"loadtimedelaycontent", text(TextKey::LoadTimeDelayContent));
  group(u"globalErrorScreen", {{u"globalErrorHeader", TextKey::GlobalErrorHeader},
                               {u"globalErrorDesc", TextKey::GlobalErrorDesc},
                               {u"globalRetry", TextKey::GlobalErrorRetry}});
  // These two are added without the screens node as parent, like selectedCloudId above, so they do
  // not belong to any one screen.
  init.add(u"cloudErrorBarText", text(TextKey::CloudErrorBar));
  init.add(u"cloudDropdownTitle", text(TextKey::CloudDropdownTitle));
  return init.finish();
}

// Data that does not parse is answered with an error element before anything is sent or marked.
// After that the order matters: payload, initialized mark, optional reload, instance, then the
// replay of dialogs and errors.
HandlerResult UiRequests::onInit(HandlerResult result, const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), u"<error/>");
  p_.host.log(kLogInfo, kPanelTag, u"Init message received for Panel");
  // The payload is built and sent before setInitialized(true), so the channel is not marked
  // initialized while its texts are still being gathered.
  p_.host.sendToApplet(kUiAppletId, kUiAppletVersion, u"INIT", initData());
  p_.ui.setInitialized(true);
  const std::vector<std::u16string> cloudIds = p_.clouds.getCloudIds();
  const bool reload = parser.valueForXQuery(u"//reloadData") == u"true";
  if (reload) {
    // All clouds' records are dropped before the refresh, so the refresh finds no earlier view to
    // compare with. Only the active cloud is then refreshed.
    for (const std::u16string& cloudId : cloudIds) p_.viewRecords.forgetLastSent(cloudId);
    p_.view.refreshView(p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored));
  }
  const std::u16string instanceId = parser.valueForXQuery(u"//uiInstanceID");
  // A refused instance is only logged; the rest of the start-up still runs for it.
  if (!p_.ui.addInstance(instanceId)) {
    p_.host.log(kLogWarning, kTag, u"Init: too many panel UI instances, not keeping %s",
                instanceId);
  }
  p_.dialogs.forgetShownDialogs();
  // Runs on each parsed Init, not only on a reload, and there it also drops anything the refresh
  // above may have recorded.
  for (const std::u16string& cloudId : cloudIds) p_.viewRecords.forgetLastSent(cloudId);
  p_.dialogs.reshowSyncErrorDialogs();
  p_.clouds.sendCloudList();
  // Errors are replayed by rank: a global error suppresses everything in this block and leaves the
  // pending choice as it was. Otherwise cloud storage errors come first, and the choose-cloud
  // dialog follows if none was shown or a choice is pending. With an error shown and nothing
  // pending, the dialog is skipped.
  if (!p_.globalError.reshow()) {
    const bool errorShown = p_.clouds.showCloudStorageErrors();
    if (!errorShown || p_.clouds.chooseCloudPending()) {
      p_.clouds.showChooseCloudDialogIfNeeded();
      // The change-cloud question is asked of this UI once.
      p_.clouds.setChooseCloudPending(false);
    }
  }
  p_.tray.reshowErrorPin();
  p_.lifecycle.requestQuota(u"");
  // A quota answer brings the UI up to date only for a cloud with a job and an engine that runs:
  // one whose sync is off, or one paused while the engine is stopped, would otherwise show
  // nothing when the container showed the panel before the UI started. Only those views: a view
  // with texts otherwise waits for them to be settled.
  const std::u16string active = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // contains() is asked before read(), and an empty active id or a cloud without a state counts as
  // FA_STATE_UNDEFINED, which asks for no refresh below.
  const uint32_t shown =
      active.empty() || !p_.syncStates.contains(active)
          ? FA_STATE_UNDEFINED
          : p_.syncStates.read(active, [](const CloudSyncState& state) { return state.viewState; });
  // Sync off qualifies whatever the engine does, while paused qualifies only with
  // isDriftwellLaunched false. A reload is left out below because it has already refreshed the
  // active cloud.
  const bool noQuotaComes =
      shown == FA_STATE_SYNC_OFF ||
      (shown == FA_STATE_SYNC_PAUSED && !p_.session.flags().isDriftwellLaunched.load());
  if (!reload && noQuotaComes) p_.view.refreshView(active);
  return answer(std::move(result), kStatusSuccess);
}

// Here data is the instance id itself, not XML, and is handed to forgetInstance unparsed.
HandlerResult UiRequests::onUIQuit(HandlerResult result, const std::u16string& data) {
  p_.statusBar.hide();
  hasUIQuit_.store(true);
  for (const std::u16string& cloudId : p_.clouds.getCloudIds()) {
    // With the view state reset, the next Init finds FA_STATE_UNDEFINED and skips its extra
    // refresh, unless a new state has been set in between.
    p_.syncStates.update(cloudId,
                         [](CloudSyncState& state) { state.viewState = FA_STATE_UNDEFINED; });
    p_.viewRecords.forgetLastSent(cloudId);
  }
  p_.dialogs.forgetShownDialogs();
  p_.ui.setPanelVisible(false);
  p_.ui.setInitialized(false);
  p_.ui.forgetInstance(data);
  // The UI is gone, so the engine's next offline answer is passed on as news.
  p_.engine.notifyOfflineOnNextResponse();
  return answer(std::move(result), kStatusSuccess);
}

// Actions that need no cloud are handled before cloudID is read; the rest go to runCloudAction
// once the id is known to be listed.
HandlerResult UiRequests::onMessageFromUI(HandlerResult result, const std::u16string& data) {
  p_.host.log(kLogTrace, kTag, u"HandleMessagesFromUI....%s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string action = parser.valueForXQuery(u"//xmldata/action");
  if (action.empty()) return answer(std::move(result), kStatusFailure);
  if (action == u"handleLearnMoreClickOnMaskScreen") {
    std::u16string page =
        p_.links.localConfig().getConfigValue(u"hubc.panel.files", u"ProductWebPageUrl");
    // A configured page address wins; the localized one is used only when the configuration gives
    // an empty text.
    if (page.empty()) page = p_.localization.text(TextKey::LearnMoreWebPage);
    p_.links.container().launchKeyraJumpURL(page);
    return answer(std::move(result), kStatusSuccess);
  }
  // Unlike the learn-more action, this one and the delay message do not return here: they go on to
  // the cloudID checks, and runCloudAction then matches neither.
  if (action == u"handleClickOnRelaunch") {
    sendAnalyticsEvent(p_.host, u"HUBC_FILES_DELAY_LOADING", u"HUBC_FILES_DELAY_RELAUNCH");
    p_.links.nativeContainer().showReLaunchDialog();
  } else if (action == u"delayMessageShown") {
    sendAnalyticsEvent(p_.host, u"HUBC_FILES_DELAY_LOADING", u"HUBC_FILES_DELAY_MSG_DISPLAYED");
  }
  const std::u16string cloudId = parser.valueForXQuery(u"//xmldata/cloudID");
  if (cloudId.empty()) return answer(std::move(result), kStatusFailure);
  // The buttons act for the user's own clouds only; another id would start records for it.
  if (!p_.clouds.listsCloud(cloudId)) {
    p_.host.log(kLogWarning, kTag, u"HandleMessagesFromUI: %s is not one of the user's clouds",
                cloudId);
    return answer(std::move(result), kStatusFailure);
  }
  runCloudAction(action, cloudId);
  return answer(std::move(result), kStatusSuccess);
}

// Matches the action by exact text. One that matches nothing has no effect, and since no result is
// returned the caller answers success all the same.
void UiRequests::runCloudAction(const std::u16string& action, const std::u16string& cloudId) {
  if (action == u"handleStartSyncButtonClick") {
    // Starting sync opens the folder once enabled, while resuming, at the end of this chain, uses
    // kResume and kStay and so leaves the folder closed.
    p_.lifecycle.turnSyncOn(SyncOnKind::kTurnOn, kTriggerFiles, cloudId, AfterEnable::kOpenFolder);
  } else if (action == u"handleOpenFolderButtonClick") {
    p_.lifecycle.openFolder(cloudId, u"");
  } else if (action == u"handleTYWebSiteButtonClick") {
    p_.lifecycle.launchWebsite(cloudId, u"view");
  } else if (action == u"handleViewArchiveLinkClick") {
    p_.lifecycle.launchWebsite(cloudId, u"viewarchive");
  } else if (action == u"handleUpgradeStorageLinkClick") {
    // Takes no cloud id, yet the message still needed a listed cloudID to get this far.
    p_.notifications.upgradeStorage();
  } else if (action == u"handleFilesLearnMoreLinkClick") {
    screens_->showErrorList(cloudId);
  } else if (action == u"handleResumeLinkClick") {
    p_.lifecycle.turnSyncOn(SyncOnKind::kResume, kTriggerFiles, cloudId, AfterEnable::kStay);
  }
}

HandlerResult UiRequests::onOpenFolderForCloud(HandlerResult result, const std::u16string& data) {
  p_.host.log(kLogTrace, kTag, u"openFolderForCloudFromHomePanel....%s", data);
  XMLParser parser;
  if (data.empty() || !parser.initWithXMLString(data)) {
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string folderUrl = parser.valueForXQuery(u"//folderURL");
  std::u16string cloudId;
  if (!parser.stringValueForXQuery(u"//cloudId", cloudId)) {
    p_.host.log(kLogTrace, kTag,
                u"openFolderForCloudFromHomePanel:  there is no cloudId therefore it must be for "
                u"public cloud");
  }
  // An absent cloudId and an empty one both end up as the public cloud; only the absent one is
  // logged.
  if (cloudId.empty()) cloudId = kPublicCloudIdentifier;
  // Without a job the folder is opened by cloud alone and folderUrl is not used; with a job the
  // url goes along in the path request.
  if (!p_.jobs.jobState(cloudId)) {
    p_.lifecycle.openFolder(cloudId, u"");
  } else {
    p_.lifecycle.requestFolderPath(cloudId, folderUrl);
  }
  return answer(std::move(result), kStatusSuccess);
}

// Works in fixed stages: filter, set the active cloud, store preferences, announce and turn off,
// wait, create. Creations are collected and not started in the loop, so that turn-offs are
// requested and waited for first.
bool UiRequests::updateCloudsInfo(const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return false;
  // Only the user's own clouds are chosen, switched or stored; the UI may name others.
  std::vector<CloudChoice> choices;
  for (CloudChoice& choice : cloudChoices(parser)) {
    if (!p_.clouds.listsCloud(choice.id)) {
      p_.host.log(kLogWarning, kTag, u"UpdateCloudsInfo: %s is not one of the user's clouds",
                  choice.id);
      continue;
    }
    choices.push_back(std::move(choice));
  }
  for (const CloudChoice& choice : choices) {
    if (choice.active) p_.clouds.setActiveCloud(choice.id, choice.name);
  }
  // Every choice's preference is stored first, with one commit; nothing below reads it back
  // before it would have been stored one by one, and a turn-off below stores its own after it.
  SyncStatusList preferences;
  for (const CloudChoice& choice : choices)
    preferences.emplace_back(choice.id, choice.syncPreference);
  p_.lifecycle.storeSyncPreferences(preferences);
  CloudChoice selected;
  // Keyed by cloud id, so a cloud listed twice gets one creation with its last preference: on and
  // then paused gives a single paused job. Creations follow TextOrder, not document order.
  std::map<std::u16string, std::u16string, TextOrder> toCreate;
  bool pending = false;
  std::vector<std::u16string> destroys;
  for (const CloudChoice& choice : choices) {
    if (choice.active) {
      // If several choices are marked active, the last one stays in selected, as it was also the
      // last passed to setActiveCloud above.
      selected = choice;
      p_.activeCloud.chooseActiveCloud(choice.id);
    }
    p_.lifecycle.announceSyncPreference(choice.id, choice.syncPreference);
    if (choice.syncPreference == kJobOn || choice.syncPreference == kJobPaused) {
      toCreate[choice.id] = choice.syncPreference;
      pending = true;
    } else if (p_.jobs.jobState(choice.id)) {
      std::u16string destroy = p_.lifecycle.turnSyncOff(SyncOffKind::kTurnOff, kTriggerFiles,
                                                        choice.id, JobMemory::kForget);
      if (!destroy.empty()) destroys.push_back(std::move(destroy));
      pending = true;
    }
  }
  // No result is checked, so the creations below start once this returns, whatever became of the
  // destroys.
  p_.lifecycle.waitForDestroys(destroys, kUpdateCloudsWaitRounds);
  for (const auto& [cloudId, preference] : toCreate) {
    p_.lifecycle.startJobCreation(
        cloudId, preference == kJobOn ? CreatedJob::kSyncing : CreatedJob::kPaused, u"");
  }
  if (!pending) {
    // Nothing waits for the engine, so the choice is complete now; otherwise the create and
    // destroy answers complete it.
    p_.lifecycle.createAnswered();
    PayloadBuilder completed(u"data");
    // Both texts are empty when no listed cloud was marked active.
    completed.add(u"selectedCloudName", selected.name);
    completed.add(u"selectedCloudId", selected.id);
    p_.host.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, u"UpdateActiveCloudCompleted",
                                completed.finish());
  }
  return true;
}

HandlerResult UiRequests::onUpdateCloudsInfo(HandlerResult result, const std::u16string& data) {
  p_.host.log(kLogInfo, kTag, u"HandlePrefMessagesFromUI....%s", data);
  // Success means the data parsed; the jobs may only have been requested by then.
  return answer(std::move(result), updateCloudsInfo(data) ? kStatusSuccess : kStatusFailure);
}

HandlerResult UiRequests::onErrorScreenReload(HandlerResult result, const std::u16string& data) {
  // Without cloud data there are no choices to apply, so the container is asked to fetch the user
  // context and data is ignored.
  if (p_.clouds.cloudDataState() == 0) {
    p_.host.sendToAppletFlagged(kContainerApplet, u"1.0", u"FetchUserContextFromServer", u"");
    return answer(std::move(result), kStatusSuccess);
  }
  p_.host.log(kLogTrace, kTag, u"Sending the updateCloudsInfo from BL because of click of reload");
  XMLParser parser;
  // Checked before the loop, so unreadable data destroys no job.
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  std::vector<std::u16string> destroys;
  for (const CloudChoice& choice : cloudChoices(parser)) {
    // Destroys the job whatever the choice's preference is. updateCloudsInfo then parses the same
    // data again and creates jobs anew for the listed clouds that are on or paused.
    std::u16string destroy = p_.lifecycle.destroyJob(choice.id);
    if (!destroy.empty()) destroys.push_back(std::move(destroy));
  }
  p_.lifecycle.waitForDestroys(destroys, kReloadWaitRounds);
  return answer(std::move(result), updateCloudsInfo(data) ? kStatusSuccess : kStatusFailure);
}

}  // namespace filespanel
