// The sync engine's answers to the job requests and its notifications other than the status
// itself (which goes through the status intake): status responses, quota, progress, engine
// preferences, enable/disable, create, destroy, restart, observer, URL, path, menu selection,
// authorization and ping.
#include <climits>

#include "controller/files_panel_bl_message_processor.h"
#include "foundation/oobe_events.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/url_opener.h"
#include "foundation/xml_parser.h"
#include "host/preference_requests.h"
#include "localization/text_format.h"
#include "sync/engine_requests.h"
#include "sync/sync_keywords.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppUIDriftwellMessageProcessor";
constexpr const char16_t* kContainerTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kSignInTag = u"TyePrivate";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
constexpr const char16_t* kTriggerFiles = u"Files";
constexpr const char16_t* kSuccess = u"success";
// Time given to the engine between destroying a job and creating it again; onJobCreated blocks its
// own thread for this long.
constexpr Milliseconds kCreateRetryPause{2000};
constexpr const char16_t* kPublicJumpScope =
    u"openid,tessary,read_organizations,additional_info.screen_name,"
    u"additional_info.secondary_email";

// The parser's return value is ignored and the text starts empty, so callers see a missing node
// and an empty one alike.
std::u16string valueOf(XMLParser& parser, const char16_t* query) {
  std::u16string value;
  parser.stringValueForXQuery(query, value);
  return value;
}

// The leading decimal digits of an engine counter; no digits give 0, values past 32 bits
// saturate.
int32_t leadingCount(const std::u16string& text) {
  // 64 bits leave room for the step past the limit: at most 2147483647 survives the check, and ten
  // times that plus 9 still fits. "12abc" gives 12, "-5" gives 0 and "3000000000" gives INT32_MAX.
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// Replaces only the status; whatever else the result carried goes back unchanged.
HandlerResult answer(HandlerResult result, const char16_t* status) {
  result.status = status;
  return result;
}

}  // namespace

// Parses a job answer and, when the text is not XML, logs a warning under the caller's context. On
// false the callers return kStatusFailure before they read a node.
bool FilesPanelBLMessageProcessor::parseJobAnswer(XMLParser& parser, const std::u16string& data,
                                                  const char16_t* context) {
  if (parser.initWithXMLString(data)) return true;
  writeLogWithContext(hostCallbacks()->log(), kLogWarning, kComponentPanel, kTag, context,
                      u"Input XML is not valid!!!");
  return false;
}

// Passes the engine's answer to a status request into the status intake, marked with doNotNotify
// except in the one offline case tested below.
HandlerResult FilesPanelBLMessageProcessor::onJobStatusResponse(HandlerResult result,
                                                                const std::u16string& data) {
  log(kLogFine, kTag,
      u"Recieved syncstatusResponse from Driftwell - handled separately only for "
      u"idle-item_errors and stopped-connectivity: %s",
      data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) {
    log(kLogWarning, kTag,
        u"Ignoring invalid xml from driftwell for SyncStatusResponseFromWelldrift: %s", data);
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string major = valueOf(parser, u"//message/majorstate");
  const std::u16string minor = valueOf(parser, u"//message/minorstate");
  std::u16string message = data;
  // The message stays unmarked only when the flag is set and the answer is stopped with
  // connectivity; the flag then stays set. With the flag set and an answer of idle with
  // item_errors, the flag is cleared and the mark is added.
  if (!(flags_.notifyOfflineAfterUIQuit.load() && major == u"stopped" &&
        minor == u"connectivity")) {
    flags_.notifyOfflineAfterUIQuit.store(false);
    XMLNode root;
    // The message already holds the original text, so if there is no root or the node cannot be
    // added, the status still goes in, only without the mark.
    if (parser.getRootNode(root) && parser.addChildToNode(u"doNotNotify", u"true", root)) {
      parser.getXMLString(message);
    }
  }
  // The intake's own result is not passed on: once the XML has been parsed, the answer is success.
  statusIntake_.accept(message);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onQuota(HandlerResult result,
                                                    const std::u16string& data) {
  log(kLogFine, kTag, u"Recieved quota response from Driftwell: %s", data);
  // A quota answer that arrives while signed out is refused before any state is touched.
  if (!flags_.isSignedIn.load()) return answer(std::move(result), kStatusFailure);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  if (cloudId.empty()) return answer(std::move(result), kStatusFailure);
  // Every quota answer that names a cloud also triggers a status request for it, ahead of storing
  // the figures.
  jobManager_.getStatus(cloudId, appletInstanceId());
  const std::u16string total = valueOf(parser, u"//message/total");
  const std::u16string used = valueOf(parser, u"//message/used");
  // Negative figures are raised to 0, so the stored sizes never go below zero.
  const int64_t totalSpace = std::max<int64_t>(0, StringToInt64(total));
  const int64_t usedSpace = std::max<int64_t>(0, StringToInt64(used));
  syncStates_.update(cloudId, [&](CloudSyncState& state) { state.totalSpace = totalSpace; });
  log(kLogFine, kTag, u"Recieved totalSpace:'%s' in quota response from Driftwell.", total);
  syncStates_.update(cloudId, [&](CloudSyncState& state) { state.usedSpace = usedSpace; });
  log(kLogInfo, kTag, u"Recieved usedSpace:'%s' in quota response from Driftwell.", used);
  // This call gets only the cloud id, so both figures must be stored before it; the view is
  // refreshed last to pick up the new text.
  updateQuotaString(cloudId);
  updateView(u"");
  return answer(std::move(result), kStatusSuccess);
}

// Turns a progress message into status bar text and stored counters. The counters are kept
// whatever the panel shows; the bar itself appears only for an active panel and a syncing cloud.
HandlerResult FilesPanelBLMessageProcessor::onProgress(HandlerResult result,
                                                       const std::u16string& data) {
  log(kLogFine, kTag, u"Recieved sync progress from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  StatusBar bar;
  bar.message = text(TextKey::StatusBarSyncingText);
  bar.progress = text(TextKey::StatusBarSyncingTimeLeftText);
  // An empty optional means that the message lacked the counter, and the stored value then stays.
  // A node that is present but holds no digits counts as 0.
  std::optional<int32_t> filesSynced;
  std::optional<int32_t> totalFiles;
  std::optional<int32_t> timeLeft;
  if (parser.nodeExistsXQuery(u"//message/items")) {
    const std::u16string items = valueOf(parser, u"//message/items");
    filesSynced = leadingCount(items);
    // The bar shows the engine's text as sent while the state keeps the parsed number: "12 files"
    // is shown in full but stored as 12.
    ReplaceAll(bar.message, u"@#<filesSynced>@#", items);
  }
  if (parser.nodeExistsXQuery(u"//message/total")) {
    const std::u16string total = valueOf(parser, u"//message/total");
    totalFiles = leadingCount(total);
    ReplaceAll(bar.message, u"@#<totalFiles>@#", total);
  }
  if (parser.nodeExistsXQuery(u"//message/timeleft")) {
    timeLeft = leadingCount(valueOf(parser, u"//message/timeleft"));
    ReplaceAll(bar.progress, u"@#<timeLeft>@#", formatTime(localization_.texts(), *timeLeft));
  }
  // Returning the view state from inside the update takes it from the very record the counters
  // were written to, without a second lookup.
  const uint32_t viewState = syncStates_.update(cloudId, [&](CloudSyncState& state) {
    if (filesSynced) state.filesSynced = *filesSynced;
    if (totalFiles) state.totalFiles = *totalFiles;
    if (timeLeft) state.timeLeft = *timeLeft;
    return state.viewState;
  });
  bar.imageType = 1;
  bar.actionType = 1;
  // The message name and the receiver belong together: the receiver is this panel instance, so the
  // bar's action comes back to the panel as a request to pause.
  bar.onActionMessage = u"StatusBarPauseSync";
  bar.receiver = {kPanelAppletId, u"1.0", appletInstanceId()};
  if (isPanelActive() && viewState == FA_STATE_SYNCING) {
    if (ContainerClient* container = containerClient()) container->showStatusBar(std::move(bar));
    flags_.isStatusBarShown.store(true);
    changeNotificationIcon(0);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onEnginePreferences(HandlerResult result,
                                                                const std::u16string& data) {
  XMLParser parser;
  // The status is queried only if parsing succeeded; text that is not XML and any status but
  // success are refused alike, and the stored speeds stay.
  if (!parser.initWithXMLString(data) || valueOf(parser, u"//message/status") != kSuccess) {
    return answer(std::move(result), kStatusFailure);
  }
  std::u16string download = valueOf(parser, u"//message/downloaddatarate");
  std::u16string upload = valueOf(parser, u"//message/uploaddatarate");
  // setSpeeds replaces both rates at once, so a rate missing from the answer is filled from the
  // stored one. An answer with only a download rate therefore leaves the upload rate as it was.
  if (download.empty()) download = preferences_.downloadSpeed();
  if (upload.empty()) upload = preferences_.uploadSpeed();
  preferences_.setSpeeds(std::move(download), std::move(upload));
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onEnginePreferencesSaved(HandlerResult result,
                                                                     const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data) || valueOf(parser, u"//message/status") != kSuccess) {
    writeLogWithContext(hostCallbacks()->log(), kLogError, kComponentPanel, kTag, u"DriftwellError",
                        u"drift well could not save preferences");
    return answer(std::move(result), kStatusFailure);
  }
  return answer(std::move(result), kStatusSuccess);
}

// Announces the new state of a cloud's sync switch, "on" or "off". Without a command sender
// nothing is sent.
void FilesPanelBLMessageProcessor::sendUpdatePreferences(const std::u16string& cloudId,
                                                         const std::u16string& sync) {
  if (commandSender_) {
    commandSender_->sendCommand(kUpdatePreferencesCommand, updatePreferencesCommand(cloudId, sync),
                                u"", u"", u"");
  }
}

// Settles an enable or disable request: ends its pending state, records and reports the outcome,
// then brings quota and view up to date. The answer is success whatever the engine reported, even
// for unreadable text.
HandlerResult FilesPanelBLMessageProcessor::onEnableDisable(HandlerResult result,
                                                            const std::u16string& data) {
  // 1.
  log(kLogFine, kTag, u"Recieved EnableDisableSyncResponse response from Driftwell: %s", data);
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  XMLParser parser;
  std::u16string cloudId;
  bool isEnable = false;
  bool succeeded = false;
  const bool parsed = parser.initWithXMLString(data);
  if (parsed) {
    // 2.
    const std::u16string type = valueOf(parser, u"/message/type");
    const std::u16string status = valueOf(parser, u"/message/status");
    cloudId = valueOf(parser, u"/message/cloudid");
    // Removed before the outcome is looked at, because a failed request is no longer pending
    // either.
    jobs_.removePending(cloudId);
    // Any type other than this one is treated as a disable.
    isEnable = type == u"sync.out.response.job.enable";
    succeeded = status == kSuccess;
    if (isEnable && succeeded) {
      // 3.
      jobs_.removeFailedEnable(cloudId);
      // The first flag tells enable from disable, the second success from failure.
      ports->reportSyncSwitchResult(cloudId, true, true);
      sendUpdatePreferences(cloudId, u"on");
    } else if (isEnable) {
      // Any status other than the connectivity and unauthorized ones is filed as generic. The kind
      // decides who tries again: onAuthGranted takes the unauthorized clouds, onJobRestarted looks
      // for generic ones.
      const std::u16string kind = status == kFailedConnectivity   ? kFailedConnectivity
                                  : status == kFailedUnauthorized ? kFailedUnauthorized
                                                                  : kFailedGeneric;
      jobs_.addFailedEnable(kind, cloudId);
      // The minor state is derived from the raw status and not from the kind, which has already
      // dropped the detail.
      statusProcessor_.process(cloudId, kMajorError, minorStateCode(status), data);
      ports->reportSyncSwitchResult(cloudId, true, false);
    } else if (succeeded) {
      // 4.
      ports->reportSyncSwitchResult(cloudId, false, true);
      sendUpdatePreferences(cloudId, u"off");
    } else {
      statusProcessor_.process(cloudId, kMajorError, minorStateCode(status), data);
    }
  }
  // 5.
  refreshQuota(true, cloudId);
  // 6. Text that is not XML takes the second branch for the active cloud.
  if (parsed && isEnable == succeeded) {
    if (jobs_.takeOpenFolderAfterEnable(cloudId)) openFolder(cloudId, u"");
  } else if (preferences_.syncPreference(cloudId) != kJobOn) {
    runViewStateUpdate(DriftwellStateNone, u"", cloudId);
  }
  // 7.
  return answer(std::move(result), kStatusSuccess);
}

// Completes the creation of a job. On success the cloud becomes the active one, its sync is
// switched on or off, and the UI is told. The first path conflict destroys the job and creates it
// again; any other error removes it and shows the storage error.
HandlerResult FilesPanelBLMessageProcessor::onJobCreated(HandlerResult result,
                                                         const std::u16string& data) {
  constexpr const char16_t* kContext = u"JobCreationResponse";
  const LogFn sink = hostCallbacks()->log();
  // 1.
  log(kLogInfo, kTag, u"JobCreationResponse....%s", data);
  // Cleared before the answer is checked, so that a bad answer cannot leave it set. While it is
  // set, reconnectToDriftwell picks the pending cloud instead of the active one.
  flags_.isWaitingForUpdateActiveCloudCompleted.store(false);
  // 2.
  XMLParser parser;
  if (!parseJobAnswer(parser, data, kContext)) return answer(std::move(result), kStatusFailure);
  // Only the presence of the request id is required; its value is not used.
  if (!parser.nodeExistsXQuery(u"//message/requestid")) {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                        u"RequestID tag is missing in the input XML");
    return answer(std::move(result), kStatusFailure);
  }
  // 3. A response that names no cloud cannot be applied to one.
  const std::u16string status = valueOf(parser, u"//message/status");
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  if (cloudId.empty()) {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                        u"CloudID tag is missing in the input XML");
    return answer(std::move(result), kStatusFailure);
  }
  // Set for every answer that names a cloud; the branch that gives up on the job replaces it with
  // 1.
  cloudModel_->setCloudJobState(cloudId, 3);
  // 4.
  if (status != kSuccess && status != u"already_exists") {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                        u"Received error code : %s from DRFW", status);
    // Read before the job is removed and handed to startJobCreation, so that the wish to have sync
    // on survives the retry.
    const bool syncOn = jobs_.syncOnAfterCreate(cloudId);
    if (syncOn) setSyncPreference(cloudId, kJobOn);
    int32_t retries = remotePathConflictRetries_.load();
    // At 0 the exchange stores 1 and the retry runs; a second conflict reads 1 and takes the error
    // branch. If two answers both read 0, the exchange lets only one through. The counter is one
    // for all clouds, and the next successful creation sets it back to 0.
    if (status == u"remote_path_conflict" && retries < 1 &&
        remotePathConflictRetries_.compare_exchange_strong(retries, retries + 1)) {
      writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                          u"This is first time we got rempte_path_conflict and therfore retrying  "
                          u"one more time");
      jobs_.removeJob(cloudId);
      std::u16string guid;
      CreateGUIDString(guid);
      jobManager_.destroyJob(cloudId, guid);
      // The answer to the destroy request is not awaited here; a fixed pause takes its place, and
      // it holds up this handler's thread.
      Clock::sleepFor(kCreateRetryPause);
      startJobCreation(cloudId, syncOn, u"");
    } else {
      // Only a status that is a minor state keyword is passed to the status processor. The
      // clean-up and the error display below happen for any status.
      if (isMinorStateKeyword(status)) {
        statusProcessor_.process(cloudId, kMajorError, minorStateCode(status), data);
      }
      hideStatusBar();
      jobs_.removeJob(cloudId);
      cloudModel_->setCloudJobState(cloudId, 1);
      cloudModel_->showCloudStorageError(cloudId);
    }
    // Also returned when a retry was started: this answer was an error, and the new creation
    // reports through this handler again.
    return answer(std::move(result), kStatusFailure);
  }
  // 5.
  remotePathConflictRetries_.store(0);
  std::u16string name;
  cloudModel_->getCloudName(cloudId, name);
  cloudModel_->setActiveCloud(cloudId, name);
  if (jobs_.syncOnAfterCreate(cloudId)) {
    // The wish is used once and cleared before sync is turned on. Without it sync is turned off
    // explicitly, so the new job does not keep whatever state the engine gave it.
    jobs_.setSyncOnAfterCreate(cloudId, false);
    turnSyncOn(false, kTriggerFiles, cloudId, false);
  } else {
    turnSyncOff(true, kTriggerFiles, cloudId, false);
  }
  requestQuota(cloudId);
  PayloadBuilder completed(u"data");
  completed.add(u"selectedCloudName", name);
  completed.add(u"selectedCloudId", cloudId);
  // Sent after the model has its new active cloud, so that anything the UI asks in reply is
  // answered for that cloud.
  sendToApplet(u"FilesPanel_UI", u"1.0", u"UpdateActiveCloudCompleted", completed.finish());
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  std::u16string folder;
  // A cloud with no readable folder path gets neither icon nor favourite, and the creation still
  // counts as a success.
  if (ports->readSyncFolderPath(cloudId, folder)) {
    ports->setFolderIconOnline(cloudId, folder);
    ports->createFavorite(cloudId, folder);
  }
  return answer(std::move(result), kStatusSuccess);
}

// Reports the end of a job to whoever waits for it, by raising isAwaitedResponseReceived. An
// unreadable answer leaves the flag down.
HandlerResult FilesPanelBLMessageProcessor::onJobDestroyed(HandlerResult result,
                                                           const std::u16string& data) {
  log(kLogTrace, kTag, u"JobDestroyResponse....%s", data);
  XMLParser parser;
  if (!parseJobAnswer(parser, data, u"JobDestroyResponse"))
    return answer(std::move(result), kStatusFailure);
  const std::u16string status = valueOf(parser, u"//message/status");
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  // A job that does not exist counts as destroyed, since there is nothing left to wait for. Other
  // errors are answered with success too but do not raise the flag, so a waiting thread keeps
  // waiting for another answer or its limit.
  if (status != kSuccess && status != u"does_not_exist") {
    return answer(std::move(result), kStatusSuccess);
  }
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  std::u16string folder;
  // Only a job that was really destroyed changes the icon. This comes before the flag, which lets
  // the waiting thread go on.
  if (status == kSuccess && ports->readSyncFolderPath(cloudId, folder)) {
    ports->setFolderIconOffline(cloudId, folder);
  }
  // What turning sync on, reconnecting and the folder moves wait for.
  flags_.isAwaitedResponseReceived.store(true);
  return answer(std::move(result), kStatusSuccess);
}

// A failed restart drops the job and shows the storage error, as a failed creation does. After a
// good restart, sync is turned on again for a cloud whose enable failed for a generic reason,
// provided its preference is still on.
HandlerResult FilesPanelBLMessageProcessor::onJobRestarted(HandlerResult result,
                                                           const std::u16string& data) {
  log(kLogTrace, kTag, u"JobRestartResponse....%s", data);
  XMLParser parser;
  if (!parseJobAnswer(parser, data, u"JobRestartResponse"))
    return answer(std::move(result), kStatusFailure);
  const std::u16string status = valueOf(parser, u"//message/status");
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  if (status != kSuccess) {
    jobs_.removeJob(cloudId);
    cloudModel_->setCloudJobState(cloudId, 1);
    cloudModel_->showCloudStorageError(cloudId);
  } else if (jobs_.isFailedEnable(kFailedGeneric, cloudId) &&
             preferences_.syncPreference(cloudId) == kJobOn) {
    turnSyncOn(false, kTriggerFiles, cloudId, false);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onObserverCreated(HandlerResult result,
                                                              const std::u16string& data) {
  log(kLogInfo, kTag, u"ObserverCreateResponseFromWelldrift....%s", data);
  XMLParser parser;
  if (parser.initWithXMLString(data)) {
    // Queried before the lock is taken, so that the lock covers only the assignment. An unreadable
    // answer leaves the old id in place.
    const std::u16string id = valueOf(parser, u"/message/observerid");
    MutexLock lock(sessionMutex_);
    session_.observerId = id;
  }
  return answer(std::move(result), kStatusSuccess);
}

// Opens the address the engine sent. Without a target client it goes straight to the browser; with
// one it becomes the redirect address of a jump that the container opens.
HandlerResult FilesPanelBLMessageProcessor::onUrl(HandlerResult result,
                                                  const std::u16string& data) {
  log(kLogFine, kTag, u"Recieved getURL response from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data) || valueOf(parser, u"//message/status") != kSuccess) {
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string url = valueOf(parser, u"//message/url");
  const std::u16string clientId = valueOf(parser, u"//message/targetclientid");
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  const std::u16string scope = valueOf(parser, u"//message/targetscope");
  if (clientId.empty()) {
    openUrlInBrowser(url);
    return answer(std::move(result), kStatusSuccess);
  }
  JumpUrlData jump;
  jump.clientId = clientId;
  jump.redirectUri = url;
  // The public cloud gets the fixed scope even if the message carries another. Any other cloud
  // takes the scope from the message, or failing that from its own record.
  if (cloudId == kPublicCloudIdentifier) {
    jump.scope = kPublicJumpScope;
  } else if (!scope.empty()) {
    jump.scope = scope;
  } else {
    jump.scope = cloudModel_->getCloudRecord(cloudId).jumpTargetScope;
  }
  // In OAuth terms this asks for an authorization code, not for a token in the redirect.
  jump.responseType = u"code";
  if (ContainerClient* container = containerClient()) {
    ProxyCredentials credentials;
    // Proxy credentials are optional: without them the jump is opened with both fields left unset.
    if (container->getProxyCredentials(credentials)) {
      jump.proxyUserName = credentials.userName;
      jump.proxyPassword = credentials.password;
    }
    container->openKeyraJumpURL(jump);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onPath(HandlerResult result,
                                                   const std::u16string& data) {
  log(kLogFine, kTag, u"Recieved GetPathResponse from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = valueOf(parser, u"//message/cloudid");
  const std::u16string path = valueOf(parser, u"//message/path");
  // A status other than success turns into an empty path, which makes openFolder open the sync
  // folder itself instead of an item in it.
  openFolder(cloudId, valueOf(parser, u"//message/status") == kSuccess ? path : u"");
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onMenuSelected(HandlerResult result,
                                                           const std::u16string& data) {
  log(kLogFine, kTag, u"Recieved MenuSelectedFromWelldrift from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  // Only asks the engine for the address; onUrl opens it when the answer arrives.
  jobManager_.getUrl(valueOf(parser, u"//message/cloudid"), appletInstanceId(),
                     valueOf(parser, u"//message/action"), valueOf(parser, u"//message/path"));
  return answer(std::move(result), kStatusSuccess);
}

// Shows one item if a path is given, otherwise opens the cloud's whole sync folder. Only the
// second case is reported to analytics.
void FilesPanelBLMessageProcessor::openFolder(const std::u16string& cloudId,
                                              const std::u16string& path) {
  log(kLogFine, kTag, u"Recieved openTYFolder request for cloudId : %s", cloudId);
  const std::shared_ptr<SyncLinkPorts> ports = syncLinkPorts();
  if (!path.empty()) {
    ports->showPathInSyncFolder(cloudId, path);
    return;
  }
  ports->openSyncFolder(cloudId);
  AnalyticsEvent event;
  event.eventCode = u"HUBC_FILES_OPEN_FOLDER";
  sendAnalyticsEvent(event);
}

void FilesPanelBLMessageProcessor::launchWebsite(const std::u16string& cloudId,
                                                 const std::u16string& action) {
  // Asks for the address of the cloud's root; the page opens later, through onUrl. The event below
  // is sent without waiting for that answer, and only for "view".
  jobManager_.getUrl(cloudId, appletInstanceId(), action, u"/");
  if (action == u"view") {
    AnalyticsEvent event;
    event.eventCode = u"HUBC_FILES_LAUNCH_WEBSITE";
    sendAnalyticsEvent(event);
  }
}

// Takes in an authorization answer: keeps the bucket id, retries the enables that failed for lack
// of authorization, and once per sign-in runs the sign-in tasks. Only the retries depend on the
// status. The handler can block while it waits for the sign-in to end.
HandlerResult FilesPanelBLMessageProcessor::onAuthGranted(HandlerResult result,
                                                          const std::u16string& data) {
  // 1.
  log(kLogInfo, kContainerTag, u"Recieved AuthGrantResponseFromWelldrift from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  // 2.
  if (parser.nodeExistsXQuery(u"//message/bucketid")) {
    const std::u16string bucketId = valueOf(parser, u"//message/bucketid");
    MutexLock lock(sessionMutex_);
    session_.userBucketId = bucketId;
  }
  // 3.
  if (valueOf(parser, u"//message/status") == kSuccess) {
    flags_.isDriftwellAuthorized.store(true);
    const std::set<std::u16string> unauthorized = jobs_.takeFailedEnables(kFailedUnauthorized);
    if (!unauthorized.empty()) {
      log(kLogFine, kPanelTag,
          u"Got the response from driftwell that auth has been updated and should try to enable "
          u"the jobs which were disabled due to auth failures");
      // The loop runs over a local set, so the job records are free to change while turnSyncOn
      // works.
      for (const std::u16string& cloudId : unauthorized) {
        turnSyncOn(false, kTriggerFiles, cloudId, false);
      }
    }
  }
  // 4. Only the first grant of a sign-in runs the sign-in tasks.
  if (!flags_.isAuthGrantProcessed.exchange(true)) {
    // A stored "public" is replaced by the identifier used elsewhere, before the sign-in tasks can
    // read it.
    if (getPreferenceValue(*this, kFilesApplicationId, u"activeCloudId", u"") == u"public") {
      setPreferenceValue(*this, kFilesApplicationId, u"activeCloudId", kPublicCloudIdentifier);
    }
    if (!flags_.isSignInCompleteReceived.load()) {
      log(kLogInfo, kSignInTag,
          u"SigninComplete is not executed yet hence waiting for the event..");
      // The local pointer shares ownership, so the event stays alive for as long as this thread
      // waits on it.
      std::shared_ptr<OOBE_Event_t> event = createSignInCompleteEvent();
      // Looked at again once the event exists: a "SignInComplete" that came in between found no
      // event to signal.
      const bool signalled = flags_.isSignInCompleteReceived.load() ||
                             (event && WaitforEvent(event.get()) == kEventSignalled);
      // The outcome affects only the log: the tasks run after a timeout too, and also when no
      // event could be created.
      if (signalled) {
        log(kLogInfo, kSignInTag, u"SignInComplete executed sucessfully. Start performing task");
      } else {
        log(kLogWarning, kSignInTag, u"Wait for SignInComplete timedout... Start performing task");
      }
    }
    syncLinkPorts()->runSignInTasks();
  }
  // 5.
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesPanelBLMessageProcessor::onAuthWithdrawn(HandlerResult result,
                                                            const std::u16string& data) {
  log(kLogFine, kContainerTag, u"Recieved AuthInvalidateResponseFromWelldrift from Driftwell: %s",
      data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  // A withdrawal that did not succeed leaves the authorization as onAuthGranted set it.
  if (valueOf(parser, u"//message/status") == kSuccess) flags_.isDriftwellAuthorized.store(false);
  return answer(std::move(result), kStatusSuccess);
}

// Uses the engine's ping to refresh the quota while the panel looks busy: the active cloud is
// syncing, or the icon that onProgress sets is still showing.
HandlerResult FilesPanelBLMessageProcessor::onPing(HandlerResult result,
                                                   const std::u16string& data) {
  if (!flags_.isSignedIn.load()) return answer(std::move(result), kStatusSuccess);
  log(kLogFine, kContainerTag, u"Recieved PingResponseFromWelldrift from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  if (valueOf(parser, u"//message/status") != kSuccess) {
    return answer(std::move(result), kStatusSuccess);
  }
  const std::u16string active = cloudModel_->getActiveCloudId(false);
  // The state is fetched only for a cloud that has a record; without one there is nothing to
  // refresh.
  if (!syncStates_.contains(active)) return answer(std::move(result), kStatusSuccess);
  bool refresh = syncStates_.get(active).viewState == FA_STATE_SYNCING;
  if (!refresh) {
    ContainerClient* container = containerClient();
    // The container gives the icon as text, so "0" here matches the changeNotificationIcon(0) in
    // onProgress.
    refresh = container != nullptr && container->currentNotificationIcon() == u"0";
  }
  if (refresh) refreshQuota(false, u"");
  return answer(std::move(result), kStatusSuccess);
}

}  // namespace filespanel
