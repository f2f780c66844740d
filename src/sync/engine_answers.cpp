#include "sync/engine_answers.h"

#include <climits>

#include "foundation/clock.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/url_opener.h"
#include "host/preference_requests.h"
#include "sync/driftwell_state.h"
#include "sync/engine_requests.h"
#include "sync/sync_keywords.h"

namespace filespanel {
// Fixed wire texts: the message names, log tags and log lines of this file are what peers and
// log readers match on, byte for byte, misspellings included.
namespace {

using Concerns = KnownClouds::Concerns;

constexpr const char16_t* kTag = u"FilesAppUIDriftwellMessageProcessor";
constexpr const char16_t* kContainerTag = u"FilesAppUIContainerMessageProcessor";
constexpr const char16_t* kPanelTag = u"FILES_PANEL";
constexpr const char16_t* kSuccess = u"success";
// Time between the destroy request and the second create after a remote path conflict.
constexpr Milliseconds kCreateRetryPause{2000};
// The scope onUrl uses for the public cloud, in place of one named by the message or stored in the
// cloud's record.
constexpr const char16_t* kPublicJumpScope =
    u"openid,tessary,read_organizations,additional_info.screen_name,"
    u"additional_info.secondary_email";

// The leading decimal digits of an engine counter; no digits give 0, values past 32 bits
// saturate.
int32_t leadingCount(const std::u16string& text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // The limit is tested after each digit, so the 64-bit value cannot overflow. "12 of 30" gives
    // 12, "-5" gives 0, and "4294967296" passes the limit at its tenth digit and gives INT32_MAX.
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

bool isWebAddress(const std::u16string& url) {
  const auto startsWith = [&](std::u16string_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      char16_t c = url[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != scheme[i]) return false;
    }
    return true;
  };
  return startsWith(u"https://") || startsWith(u"http://");
}

}  // namespace

EngineAnswers::EngineAnswers(HostSender& host, HostLinks& links, SyncLinks& ports,
                             JobLifecycle& lifecycle, CloudModel& clouds, CloudSyncStates& states,
                             SyncJobRecords& jobs, PanelPreferences& preferences,
                             KnownClouds& known, StatusIntake& intake, StatusProcessor& processor)
    : host_(host),
      links_(links),
      ports_(ports),
      lifecycle_(lifecycle),
      clouds_(clouds),
      states_(states),
      jobs_(jobs),
      preferences_(preferences),
      known_(known),
      intake_(intake),
      processor_(processor) {}

void EngineAnswers::registerMessages(HandlerTable& table) {
  using Member = HandlerResult (EngineAnswers::*)(HandlerResult, const std::u16string&);
  const auto on = [&](const char16_t* name, Member member) {
    table.onData(name, [this, member](HandlerResult result, const std::u16string& data) {
      return (this->*member)(std::move(result), data);
    });
  };
  on(u"sync.out.response.job.getquota", &EngineAnswers::onQuota);
  on(u"sync.out.response.job.getstatus", &EngineAnswers::onJobStatusResponse);
  on(u"sync.out.notify.job.progress", &EngineAnswers::onProgress);
  on(u"sync.out.response.preferences.get", &EngineAnswers::onEnginePreferences);
  on(u"sync.out.response.preferences.update", &EngineAnswers::onEnginePreferencesSaved);
  on(u"sync.out.response.job.enable", &EngineAnswers::onEnableDisable);
  on(u"sync.out.response.job.disable", &EngineAnswers::onEnableDisable);
  on(u"sync.out.response.job.create", &EngineAnswers::onJobCreated);
  on(u"sync.out.response.job.destroy", &EngineAnswers::onJobDestroyed);
  on(u"sync.out.response.job.restart", &EngineAnswers::onJobRestarted);
  on(u"sync.out.response.observer.create", &EngineAnswers::onObserverCreated);
  on(u"sync.out.response.job.geturl", &EngineAnswers::onUrl);
  on(u"sync.out.notify.job.quota", &EngineAnswers::onQuota);
  // The status notification, the road's busiest message, reads its text in place.
  table.onDataView(u"sync.out.notify.job.status",
                   [this](HandlerResult result, std::u16string_view data) {
                     return onJobStatus(std::move(result), data);
                   });
  on(u"sync.out.response.job.getpath", &EngineAnswers::onPath);
  on(u"sync.out.notify.job.menuselected", &EngineAnswers::onMenuSelected);
  on(u"sync.out.response.auth.grant", &EngineAnswers::onAuthGranted);
  on(u"sync.out.response.auth.update", &EngineAnswers::onAuthGranted);
  on(u"sync.out.response.auth.invalidate", &EngineAnswers::onAuthWithdrawn);
  on(u"sync.out.broadcast.auth.failed", &EngineAnswers::onAuthWithdrawn);
  on(u"sync.out.response.app.ping", &EngineAnswers::onPing);
}

HandlerResult EngineAnswers::onJobStatus(HandlerResult result, std::u16string_view data) {
  result.status = intake_.accept(data);
  return result;
}

bool EngineAnswers::parseJobAnswer(StatusFields& fields, const std::u16string& data,
                                   const char16_t* context) {
  if (StatusFields::parse(data, fields)) return true;
  writeLogWithContext(host_.hostCallbacks()->log(), kLogWarning, kComponentPanel, kTag, context,
                      u"Input XML is not valid!!!");
  return false;
}

HandlerResult EngineAnswers::onJobStatusResponse(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag,
            u"Recieved syncstatusResponse from Driftwell - handled separately only for "
            u"idle-item_errors and stopped-connectivity: %s",
            data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) {
    host_.log(kLogWarning, kTag,
              u"Ignoring invalid xml from driftwell for SyncStatusResponseFromWelldrift: %s", data);
    return answer(std::move(result), kStatusFailure);
  }
  if (!known_.admits(u"a status response", parser.valueForXQuery(u"//message/cloudid"),
                     Concerns::kCloud)) {
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string major = parser.valueForXQuery(u"//message/majorstate");
  const std::u16string minor = parser.valueForXQuery(u"//message/minorstate");
  std::u16string message = data;
  if (!(notifyOfflineAfterUIQuit_.load() && major == u"stopped" && minor == u"connectivity")) {
    notifyOfflineAfterUIQuit_.store(false);
    XMLNode root;
    if (parser.getRootNode(root) && parser.addChildToNode(u"doNotNotify", u"true", root)) {
      parser.getXMLString(message);
    }
  }
  intake_.acceptAnswer(message, takeStatusAsked(parser.valueForXQuery(u"//message/requestid")));
  return answer(std::move(result), kStatusSuccess);
}

void EngineAnswers::askStatus(const std::u16string& cloudId) {
  // Enough for every cloud's request to be outstanding at once; older ones are forgotten.
  constexpr size_t kMostAsked = 1024;
  std::u16string requestId;
  CreateGUIDString(requestId);
  // Read before the lock: the intake's lock and this one are never held together.
  const uint64_t seen = intake_.reportsSeen(cloudId);
  {
    MutexLock lock(mutex_);
    statusAsked_[requestId] = seen;
    statusAskedOrder_.push_back(requestId);
    while (statusAskedOrder_.size() > kMostAsked) {
      statusAsked_.erase(statusAskedOrder_.front());
      statusAskedOrder_.pop_front();
    }
  }
  lifecycle_.jobManager().getStatus(cloudId, requestId);
}

std::optional<uint64_t> EngineAnswers::takeStatusAsked(const std::u16string& requestId) {
  MutexLock lock(mutex_);
  const auto asked = statusAsked_.find(requestId);
  if (asked == statusAsked_.end()) return std::nullopt;
  const uint64_t seen = asked->second;
  statusAsked_.erase(asked);
  return seen;
}

HandlerResult EngineAnswers::onQuota(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag, u"Recieved quota response from Driftwell: %s", data);
  if (!ports_.gate->isSignedIn()) return answer(std::move(result), kStatusFailure);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = parser.valueForXQuery(u"//message/cloudid");
  if (cloudId.empty() || !known_.admits(u"a quota", cloudId, Concerns::kCloud)) {
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string total = parser.valueForXQuery(u"//message/total");
  const std::u16string used = parser.valueForXQuery(u"//message/used");
  const int64_t totalSpace = std::max<int64_t>(0, StringToInt64(total));
  const int64_t usedSpace = std::max<int64_t>(0, StringToInt64(used));
  states_.update(cloudId, [&](CloudSyncState& state) { state.totalSpace = totalSpace; });
  host_.log(kLogFine, kTag, u"Recieved totalSpace:'%s' in quota response from Driftwell.", total);
  states_.update(cloudId, [&](CloudSyncState& state) { state.usedSpace = usedSpace; });
  host_.log(kLogInfo, kTag, u"Recieved usedSpace:'%s' in quota response from Driftwell.", used);
  // Asked once the figures are stored: a status delivered meanwhile makes the answer look older
  // than the engine's last report, and that status must already see the new quota.
  askStatus(cloudId);
  const std::shared_ptr<ViewUpdates> view = ports_.view.get();
  view->updateQuotaTexts(cloudId);
  view->refreshView(u"");
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onProgress(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag, u"Recieved sync progress from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = parser.valueForXQuery(u"//message/cloudid");
  if (!known_.admits(u"a sync progress", cloudId, Concerns::kCloud)) {
    return answer(std::move(result), kStatusFailure);
  }
  SyncProgressTexts progress;
  if (parser.nodeExistsXQuery(u"//message/items")) {
    progress.items = leadingCount(parser.valueForXQuery(u"//message/items"));
  }
  if (parser.nodeExistsXQuery(u"//message/total")) {
    progress.total = leadingCount(parser.valueForXQuery(u"//message/total"));
  }
  if (parser.nodeExistsXQuery(u"//message/timeleft")) {
    progress.secondsLeft = leadingCount(parser.valueForXQuery(u"//message/timeleft"));
  }
  states_.update(cloudId, [&](CloudSyncState& state) {
    if (progress.items) state.filesSynced = *progress.items;
    if (progress.total) state.totalFiles = *progress.total;
    if (progress.secondsLeft) state.timeLeft = *progress.secondsLeft;
  });
  ports_.view->showSyncProgress(cloudId, progress);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onEnginePreferences(HandlerResult result, const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data) || parser.valueForXQuery(u"//message/status") != kSuccess) {
    return answer(std::move(result), kStatusFailure);
  }
  std::u16string download = parser.valueForXQuery(u"//message/downloaddatarate");
  std::u16string upload = parser.valueForXQuery(u"//message/uploaddatarate");
  // setSpeeds takes both values, so a rate the engine left out is filled with the stored one and
  // survives the call.
  if (download.empty()) download = preferences_.downloadSpeed();
  if (upload.empty()) upload = preferences_.uploadSpeed();
  preferences_.setSpeeds(std::move(download), std::move(upload));
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onEnginePreferencesSaved(HandlerResult result,
                                                      const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data) || parser.valueForXQuery(u"//message/status") != kSuccess) {
    writeLogWithContext(host_.hostCallbacks()->log(), kLogError, kComponentPanel, kTag,
                        u"DriftwellError", u"drift well could not save preferences");
    return answer(std::move(result), kStatusFailure);
  }
  return answer(std::move(result), kStatusSuccess);
}

void EngineAnswers::sendUpdatePreferences(const std::u16string& cloudId,
                                          const std::u16string& sync) {
  links_.commandSender().sendCommand(kUpdatePreferencesCommand,
                                     updatePreferencesCommand(cloudId, sync), u"", u"", u"");
}

HandlerResult EngineAnswers::onEnableDisable(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag, u"Recieved EnableDisableSyncResponse response from Driftwell: %s",
            data);
  const std::shared_ptr<FilesServiceEvents> filesService = ports_.filesService.get();
  // Parsed once: a failed answer goes on to the rules and the view with what was read here.
  StatusFields fields;
  std::u16string cloudId;
  bool isEnable = false;
  bool succeeded = false;
  const bool parsed = StatusFields::parse(data, fields);
  if (parsed) {
    XMLParser& parser = *fields.document;
    const std::u16string type = parser.valueForXQuery(u"/message/type");
    const std::u16string status = parser.valueForXQuery(u"/message/status");
    cloudId = parser.valueForXQuery(u"/message/cloudid");
    if (!known_.admits(u"an enable or disable response", cloudId, Concerns::kJob)) {
      return answer(std::move(result), kStatusFailure);
    }
    jobs_.removePending(cloudId);
    isEnable = type == u"sync.out.response.job.enable";
    succeeded = status == kSuccess;
    if (isEnable && succeeded) {
      jobs_.removeFailedEnable(cloudId);
      filesService->reportSyncSwitchResult(cloudId, SyncSwitch::kEnable, SwitchOutcome::kSucceeded);
      sendUpdatePreferences(cloudId, u"on");
    } else if (isEnable) {
      // A failed enable is remembered by its cause, so the matching recovery can retry it.
      const std::u16string kind = status == kFailedConnectivity   ? kFailedConnectivity
                                  : status == kFailedUnauthorized ? kFailedUnauthorized
                                                                  : kFailedGeneric;
      jobs_.addFailedEnable(kind, cloudId);
      processor_.process(cloudId, kMajorError, minorStateCode(status), fields);
      filesService->reportSyncSwitchResult(cloudId, SyncSwitch::kEnable, SwitchOutcome::kFailed);
    } else if (succeeded) {
      filesService->reportSyncSwitchResult(cloudId, SyncSwitch::kDisable,
                                           SwitchOutcome::kSucceeded);
      sendUpdatePreferences(cloudId, u"off");
    } else {
      processor_.process(cloudId, kMajorError, minorStateCode(status), fields);
    }
  }
  lifecycle_.refreshQuota(EnginePreferences::kAskAgain, cloudId);
  // A successful enable (or failed disable) may open the folder the user asked for; text that is
  // not XML takes the other branch, for the active cloud.
  if (parsed && isEnable == succeeded) {
    if (jobs_.takeOpenFolderAfterEnable(cloudId)) lifecycle_.openFolder(cloudId, u"");
  } else if (preferences_.syncPreference(cloudId) != kJobOn) {
    ports_.view->updateViewState(DriftwellStateNone, StatusFields(), cloudId);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onJobCreated(HandlerResult result, const std::u16string& data) {
  constexpr const char16_t* kContext = u"JobCreationResponse";
  const LogFn sink = host_.hostCallbacks()->log();
  host_.log(kLogInfo, kTag, u"JobCreationResponse....%s", data);
  lifecycle_.createAnswered();
  StatusFields fields;
  if (!parseJobAnswer(fields, data, kContext)) return answer(std::move(result), kStatusFailure);
  if (!fields.document->nodeExistsXQuery(u"//message/requestid")) {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                        u"RequestID tag is missing in the input XML");
    return answer(std::move(result), kStatusFailure);
  }
  // A response that names no cloud cannot be applied to one.
  const std::u16string status = fields.status;
  const std::u16string cloudId = fields.cloudId;
  if (cloudId.empty()) {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                        u"CloudID tag is missing in the input XML");
    return answer(std::move(result), kStatusFailure);
  }
  // One nobody asked for would make its cloud the active one and wait to ask for its quota.
  if (!known_.admits(u"a job creation response", cloudId, Concerns::kJob)) {
    return answer(std::move(result), kStatusFailure);
  }
  clouds_.setCloudJobState(cloudId, kCloudJobSettled);
  if (status != kSuccess && status != u"already_exists") {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, kContext,
                        u"Received error code : %s from DRFW", status);
    handleFailedCreate(cloudId, fields);
    return answer(std::move(result), kStatusFailure);
  }
  remotePathConflictRetries_.store(0);
  std::u16string name;
  clouds_.getCloudName(cloudId, name);
  clouds_.setActiveCloud(cloudId, name);
  if (jobs_.syncOnAfterCreate(cloudId)) {
    jobs_.setSyncOnAfterCreate(cloudId, false);
    lifecycle_.turnSyncOn(SyncOnKind::kTurnOn, kTriggerFiles, cloudId, AfterEnable::kStay);
  } else {
    lifecycle_.turnSyncOff(SyncOffKind::kPause, kTriggerFiles, cloudId, JobMemory::kKeep);
  }
  lifecycle_.requestQuota(cloudId);
  PayloadBuilder completed(u"data");
  completed.add(u"selectedCloudName", name);
  completed.add(u"selectedCloudId", cloudId);
  host_.sendToApplet(u"FilesPanel_UI", u"1.0", u"UpdateActiveCloudCompleted", completed.finish());
  std::u16string folder;
  if (ports_.records->readSyncFolderPath(cloudId, folder) == StoreRead::kFound) {
    const std::shared_ptr<FolderDecorations> decorations = ports_.decorations.get();
    decorations->setFolderIconOnline(cloudId, folder);
    decorations->createFavorite(cloudId, folder);
  }
  return answer(std::move(result), kStatusSuccess);
}

void EngineAnswers::handleFailedCreate(const std::u16string& cloudId,
                                       const StatusFields& answerFields) {
  const std::u16string& status = answerFields.status;
  const LogFn sink = host_.hostCallbacks()->log();
  const bool syncOn = jobs_.syncOnAfterCreate(cloudId);
  if (syncOn) lifecycle_.setSyncPreference(cloudId, kJobOn);
  int32_t retries = remotePathConflictRetries_.load();
  if (status == u"remote_path_conflict" && retries < 1 &&
      remotePathConflictRetries_.compare_exchange_strong(retries, retries + 1)) {
    writeLogWithContext(sink, kLogWarning, kComponentPanel, kTag, u"JobCreationResponse",
                        u"This is first time we got rempte_path_conflict and therfore retrying  "
                        u"one more time");
    jobs_.removeJob(cloudId);
    lifecycle_.destroyJob(cloudId);
    Clock::sleepFor(kCreateRetryPause);
    lifecycle_.startJobCreation(cloudId, syncOn ? CreatedJob::kSyncing : CreatedJob::kPaused, u"");
    return;
  }
  if (isMinorStateKeyword(status)) {
    processor_.process(cloudId, kMajorError, minorStateCode(status), answerFields);
  }
  ports_.view->hideStatusBar();
  jobs_.removeJob(cloudId);
  clouds_.setCloudJobState(cloudId, kCloudJobFailed);
  clouds_.showCloudStorageError(cloudId);
  // No enable follows a create given up, so whoever waits for sync to come on hears it failed.
  if (syncOn) {
    ports_.filesService->reportSyncSwitchResult(cloudId, SyncSwitch::kEnable,
                                                SwitchOutcome::kFailed);
  }
}

HandlerResult EngineAnswers::onJobDestroyed(HandlerResult result, const std::u16string& data) {
  host_.log(kLogTrace, kTag, u"JobDestroyResponse....%s", data);
  // A sign-in answers one destroy per cloud, and this answer needs three fields: one parse on the
  // stack and one pass of queries, not the status's fields and a kept document.
  XMLParser parser;
  if (!parser.initWithXMLString(data)) {
    writeLogWithContext(host_.hostCallbacks()->log(), kLogWarning, kComponentPanel, kTag,
                        u"JobDestroyResponse", u"Input XML is not valid!!!");
    return answer(std::move(result), kStatusFailure);
  }
  std::u16string status;
  std::u16string cloudId;
  std::u16string requestId;
  XMLParser::XQueryValue queries[] = {{u"//message/cloudid", &cloudId},
                                      {u"//message/status", &status},
                                      {u"//message/requestid", &requestId}};
  parser.stringValuesForXQueries(queries);
  const bool stopped = status == kSuccess || status == u"does_not_exist";
  // What turning sync on, reconnecting and the folder moves wait for; a refusal ends their wait
  // too, as a stop that did not happen.
  lifecycle_.destroyAnswered(requestId, cloudId, stopped);
  if (!stopped) return answer(std::move(result), kStatusSuccess);
  std::u16string folder;
  if (status == kSuccess && lifecycle_.destroyedJobFolder(cloudId, folder) == StoreRead::kFound) {
    ports_.decorations->setFolderIconOffline(cloudId, folder);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onJobRestarted(HandlerResult result, const std::u16string& data) {
  host_.log(kLogTrace, kTag, u"JobRestartResponse....%s", data);
  StatusFields fields;
  if (!parseJobAnswer(fields, data, u"JobRestartResponse")) {
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string& status = fields.status;
  const std::u16string& cloudId = fields.cloudId;
  if (!known_.admits(u"a job restart response", cloudId, Concerns::kCloud)) {
    return answer(std::move(result), kStatusFailure);
  }
  if (status != kSuccess) {
    jobs_.removeJob(cloudId);
    clouds_.setCloudJobState(cloudId, kCloudJobFailed);
    clouds_.showCloudStorageError(cloudId);
  } else if (jobs_.isFailedEnable(kFailedGeneric, cloudId) &&
             preferences_.syncPreference(cloudId) == kJobOn) {
    lifecycle_.turnSyncOn(SyncOnKind::kTurnOn, kTriggerFiles, cloudId, AfterEnable::kStay);
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onObserverCreated(HandlerResult result, const std::u16string& data) {
  host_.log(kLogInfo, kTag, u"ObserverCreateResponseFromWelldrift....%s", data);
  XMLParser parser;
  if (parser.initWithXMLString(data)) {
    // An unreadable text is acknowledged all the same, but then no observer id reaches the
    // lifecycle.
    lifecycle_.observerCreated(parser.valueForXQuery(u"/message/observerid"));
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onUrl(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag, u"Recieved getURL response from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data) || parser.valueForXQuery(u"//message/status") != kSuccess) {
    return answer(std::move(result), kStatusFailure);
  }
  const std::u16string url = parser.valueForXQuery(u"//message/url");
  const std::u16string clientId = parser.valueForXQuery(u"//message/targetclientid");
  const std::u16string cloudId = parser.valueForXQuery(u"//message/cloudid");
  const std::u16string scope = parser.valueForXQuery(u"//message/targetscope");
  // Only the answer to a request the panel sent opens anything, once; and only a web address: a
  // file address may name a program to start.
  if (!lifecycle_.takeOpenRequest(parser.valueForXQuery(u"//message/requestid"), cloudId)) {
    host_.log(kLogWarning, kTag, u"Ignoring a URL answer to no request of the panel: %s", data);
    return answer(std::move(result), kStatusFailure);
  }
  if (!isWebAddress(url)) {
    host_.log(kLogWarning, kTag, u"Not opening an address that is not http or https: %s", url);
    return answer(std::move(result), kStatusFailure);
  }
  if (clientId.empty()) {
    openUrlInBrowser(url);
    return answer(std::move(result), kStatusSuccess);
  }
  JumpUrlData jump;
  jump.clientId = clientId;
  jump.redirectUri = url;
  if (cloudId == kPublicCloudIdentifier) {
    jump.scope = kPublicJumpScope;
  } else if (!scope.empty()) {
    jump.scope = scope;
  } else {
    jump.scope = clouds_.getCloudRecord(cloudId).jumpTargetScope;
  }
  jump.responseType = u"code";
  ContainerClient& container = links_.container();
  ProxyCredentials credentials;
  if (container.getProxyCredentials(credentials)) {
    jump.proxyUserName = credentials.userName;
    jump.proxyPassword = credentials.password;
  }
  container.openKeyraJumpURL(jump);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onPath(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag, u"Recieved GetPathResponse from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const std::u16string cloudId = parser.valueForXQuery(u"//message/cloudid");
  const std::u16string path = parser.valueForXQuery(u"//message/path");
  if (!lifecycle_.takeOpenRequest(parser.valueForXQuery(u"//message/requestid"), cloudId)) {
    host_.log(kLogWarning, kTag, u"Ignoring a path answer to no request of the panel: %s", data);
    return answer(std::move(result), kStatusFailure);
  }
  lifecycle_.openFolder(cloudId,
                        parser.valueForXQuery(u"//message/status") == kSuccess ? path : u"");
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onMenuSelected(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kTag, u"Recieved MenuSelectedFromWelldrift from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  // The URL request it sends waits for the engine's authorization.
  const std::u16string cloudId = parser.valueForXQuery(u"//message/cloudid");
  if (!known_.admits(u"a menu selection", cloudId, Concerns::kCloud)) {
    return answer(std::move(result), kStatusFailure);
  }
  MenuSelection selection{cloudId, parser.valueForXQuery(u"//message/action"),
                          parser.valueForXQuery(u"//message/path")};
  if (!lifecycle_.flags().isDriftwellAuthorized.load()) {
    // A few at most: a user's clicks, not a peer's flood.
    constexpr size_t kMostEarlySelections = 16;
    MutexLock lock(mutex_);
    if (earlySelections_.size() < kMostEarlySelections) {
      earlySelections_.push_back(std::move(selection));
    }
    return answer(std::move(result), kStatusSuccess);
  }
  lifecycle_.requestUrl(selection.cloudId, selection.action, selection.path);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onAuthGranted(HandlerResult result, const std::u16string& data) {
  host_.log(kLogInfo, kContainerTag, u"Recieved AuthGrantResponseFromWelldrift from Driftwell: %s",
            data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  if (parser.nodeExistsXQuery(u"//message/bucketid")) {
    const std::u16string bucketId = parser.valueForXQuery(u"//message/bucketid");
    MutexLock lock(mutex_);
    userBucketId_ = bucketId;
  }
  if (parser.valueForXQuery(u"//message/status") == kSuccess) {
    lifecycle_.setAuthorized(true);
    std::deque<MenuSelection> early;
    {
      MutexLock lock(mutex_);
      early.swap(earlySelections_);
    }
    for (const MenuSelection& selection : early) {
      lifecycle_.requestUrl(selection.cloudId, selection.action, selection.path);
    }
    const std::set<std::u16string> unauthorized = jobs_.takeFailedEnables(kFailedUnauthorized);
    if (!unauthorized.empty()) {
      host_.log(kLogFine, kPanelTag,
                u"Got the response from driftwell that auth has been updated and should try to "
                u"enable the jobs which were disabled due to auth failures");
      for (const std::u16string& cloudId : unauthorized) {
        lifecycle_.turnSyncOn(SyncOnKind::kTurnOn, kTriggerFiles, cloudId, AfterEnable::kStay);
      }
    }
  }
  ports_.signIn->authorizationGranted();
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onAuthWithdrawn(HandlerResult result, const std::u16string& data) {
  host_.log(kLogFine, kContainerTag,
            u"Recieved AuthInvalidateResponseFromWelldrift from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  if (parser.valueForXQuery(u"//message/status") == kSuccess) lifecycle_.setAuthorized(false);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult EngineAnswers::onPing(HandlerResult result, const std::u16string& data) {
  if (!ports_.gate->isSignedIn()) return answer(std::move(result), kStatusSuccess);
  host_.log(kLogFine, kContainerTag, u"Recieved PingResponseFromWelldrift from Driftwell: %s",
            data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  if (parser.valueForXQuery(u"//message/status") != kSuccess) {
    return answer(std::move(result), kStatusSuccess);
  }
  const std::u16string active = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  if (!states_.contains(active)) return answer(std::move(result), kStatusSuccess);
  // The quota is refreshed while the active cloud syncs, or while the tray shows the syncing icon.
  bool refresh = states_.get(active).viewState == FA_STATE_SYNCING;
  if (!refresh) {
    refresh = links_.container().currentNotificationIcon() == u"0";
  }
  if (refresh) lifecycle_.refreshQuota(EnginePreferences::kKeep, u"");
  return answer(std::move(result), kStatusSuccess);
}

// Returns a copy made under the lock, because onAuthGranted may replace the text on another
// thread.
std::u16string EngineAnswers::userBucketId() const {
  MutexLock lock(mutex_);
  return userBucketId_;
}

// Afterwards userBucketId() returns an empty text until an authorization answer brings a new id.
void EngineAnswers::forgetUserBucketId() {
  MutexLock lock(mutex_);
  userBucketId_.clear();
}

}  // namespace filespanel
