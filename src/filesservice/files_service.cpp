#include "filesservice/files_service.h"

#include <utility>

#include "foundation/markup_writer.h"

namespace filespanel {
// Fixed wire texts: the message names, error ids and messages, log tag and log lines are what
// other products and log readers match on, byte for byte.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kGetStatusResponse = u"qvnproduct.files.getFilesSyncStatusResponse";
constexpr const char16_t* kSetStatusResponse = u"qvnproduct.files.setFilesSyncStatusResponse";
constexpr const char16_t* kCloudsListResponse = u"qvnproduct.files.getCloudsListResponse";
constexpr const char16_t* kUpdateCloudsList = u"qvnproduct.files.updateCloudsList";

constexpr const char16_t* kSyncOn = u"on";
constexpr const char16_t* kSyncOff = u"off";

const FilesServiceError kSignInPending{u"SignInPending", u"User is not signed in"};
const FilesServiceError kNotOperational{u"NotOperational", u"Self-Update is pending"};
const FilesServiceError kUnresponsivePlugin{u"UnresponsivePlugin", u"Driftwell is not running"};
// The three InvalidInput errors share one id, so only the message tells the requester which field
// was refused and why.
const FilesServiceError kInvalidSync{u"InvalidInput", u"sync can be either 'on' or 'off'"};
const FilesServiceError kMissingSync{u"InvalidInput", u"sync field is missing"};
const FilesServiceError kUnknownCloud{u"InvalidInput", u"cloud-id is not a cloud of the user"};
const FilesServiceError kDriftwellError{u"DriftwellError", u"Driftwell returning an error"};

// Filled by position: every field after the status is a string, so reordering FilesServiceResponse
// would still compile and put texts under the wrong elements.
FilesServiceResponse succeeded(const std::u16string& requestId, const std::u16string& sync,
                               const std::u16string& cloudId) {
  return {ResponseStatus::kSuccess, requestId, sync, cloudId, u"", u""};
}

// The sync text stays empty, so a failure never carries a sync element.
FilesServiceResponse failed(const std::u16string& requestId, const std::u16string& cloudId,
                            const FilesServiceError& error) {
  return {ResponseStatus::kFailure, requestId, u"", cloudId, error.id, error.message};
}

}  // namespace

FilesService::FilesService(Collaborators collaborators)
    : host_(collaborators.host),
      links_(collaborators.links),
      session_(collaborators.session),
      clouds_(collaborators.clouds),
      preferences_(collaborators.preferences),
      lifecycle_(collaborators.lifecycle),
      jobs_(collaborators.jobs) {}

void FilesService::registerMessages(HandlerTable& table) {
  using Member = HandlerResult (FilesService::*)(HandlerResult, const Message&);
  // The inner lambda stays in the table after this call and therefore copies the member pointer;
  // only the outer one, used up here, captures by reference.
  const auto on = [&](const char16_t* name, Member member) {
    table.onMessage(name, [this, member](HandlerResult result, const Message& message) {
      return (this->*member)(std::move(result), message);
    });
  };
  on(u"hubc.files.getFilesSyncStatusRequest", &FilesService::onGetFilesSyncStatus);
  on(u"hubc.files.setFilesSyncStatusRequest", &FilesService::onSetFilesSyncStatus);
  on(u"hubc.files.getCloudsListRequest", &FilesService::onGetCloudsList);
}

// The first failing check decides: a signed-out user on a frozen panel gets SignInPending. The
// flags are loaded one by one, so the answer is no lasting guarantee, and error is written only
// when the result is false.
bool FilesService::checkFilesServiceAvailable(FilesServiceError& error) const {
  if (!session_.isSignedIn.load()) {
    error = kSignInPending;
  } else if (!session_.isDriftwellLaunched.load()) {
    error = kUnresponsivePlugin;
  } else if (session_.isPanelFrozen.load()) {
    error = kNotOperational;
  } else {
    return true;
  }
  return false;
}

bool FilesService::announceCloudsList() {
  FilesServiceError error;
  if (!checkFilesServiceAvailable(error)) return false;
  MarkupWriter document(u"message");
  appendCloudsElement(document, clouds_.getCloudList(), preferences_);
  links_.commandSender().broadcast(kUpdateCloudsList, document.finish());
  return true;
}

void FilesService::send(const Requester& requester, const char16_t* name,
                        const std::u16string& data) {
  links_.commandSender().sendCommand(name, data, requester.id, requester.version, u"");
}

void FilesService::sendSetAnswer(const Requester& requester, const FilesServiceResponse& response) {
  send(requester, kSetStatusResponse, buildFilesServiceResponse(response));
}

bool FilesService::readRequest(const Message& message, const char16_t* answerName,
                               XMLParser& parser, std::u16string& requestId) {
  // An answer goes back to the request's source; without one there is nobody to answer, and a
  // change made for nobody would be made without the trigger that stores it.
  if (message.sourceId.empty()) {
    host_.log(kLogWarning, kTag, u"%s names no requester; it is ignored", message.name);
    return false;
  }
  const Requester requester{message.sourceId, message.sourceVersion};
  FilesServiceError error;
  // Availability comes before parsing, so even a request with broken XML learns that the panel is
  // unavailable.
  if (!checkFilesServiceAvailable(error)) {
    // The data is not parsed yet, so this answer has an empty request-id and no cloud-id.
    send(requester, answerName, buildFilesServiceResponse(failed(u"", u"", error)));
    return false;
  }
  if (!parser.initWithXMLString(message.data)) {
    host_.log(kLogWarning, kTag, u"Input XML is not valid");
    return false;
  }
  // An empty id still passes here; readQuery and setFilesSyncStatus each turn it down themselves.
  requestId = parser.valueForXQuery(u"/request/request-id");
  return true;
}

std::u16string FilesService::cloudIdOfRequest(XMLParser& parser) {
  // Tests for the element, not for a value: an empty cloud-id is taken as it stands and does not
  // fall through to the active cloud, which the requester did not name.
  if (parser.nodeExistsXQuery(u"/request/cloud-id"))
    return parser.valueForXQuery(u"/request/cloud-id");
  std::u16string active = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  return active.empty() ? std::u16string(kPublicCloudIdentifier) : active;
}

// Compares with the exact stored text, so a missing preference and any value other than "on" count
// as off.
bool FilesService::isSyncOn(const std::u16string& cloudId) {
  return existingCloudPreference(preferences_, cloudId).syncPreference == kSyncOn;
}

bool FilesService::readQuery(const Message& message, const char16_t* answerName, XMLParser& parser,
                             std::u16string& requestId) {
  if (!readRequest(message, answerName, parser, requestId)) return false;
  if (!requestId.empty()) return true;
  host_.log(kLogWarning, kTag, u"RequestId field is missing in the input XML");
  return false;
}

// The answer names the cloud that was resolved. For example, a request without a cloud-id, while
// no cloud is active, is answered for the public cloud, with that cloud's identifier in the
// answer.
HandlerResult FilesService::onGetFilesSyncStatus(HandlerResult result, const Message& message) {
  XMLParser parser;
  std::u16string requestId;
  if (readQuery(message, kGetStatusResponse, parser, requestId)) {
    // A paused cloud, or one the user does not have, is not syncing: "off".
    const std::u16string cloudId = cloudIdOfRequest(parser);
    send({message.sourceId, message.sourceVersion}, kGetStatusResponse,
         buildFilesServiceResponse(
             succeeded(requestId, isSyncOn(cloudId) ? kSyncOn : kSyncOff, cloudId)));
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesService::onGetCloudsList(HandlerResult result, const Message& message) {
  XMLParser parser;
  std::u16string requestId;
  if (readQuery(message, kCloudsListResponse, parser, requestId)) {
    MarkupWriter document(u"response");
    document.add(u"request-id", requestId);
    appendCloudsElement(document, clouds_.getCloudList(), preferences_);
    send({message.sourceId, message.sourceVersion}, kCloudsListResponse, document.finish());
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FilesService::onSetFilesSyncStatus(HandlerResult result, const Message& message) {
  XMLParser parser;
  SetRequest request;
  if (readRequest(message, kSetStatusResponse, parser, request.requestId)) {
    request.sync = parser.valueForXQuery(u"/request/sync");
    // Resolved before any field is checked, so a refusal for a missing or invalid sync can still
    // name the cloud.
    request.cloudId = cloudIdOfRequest(parser);
    request.requester = {message.sourceId, message.sourceVersion};
    setFilesSyncStatus(request);
  }
  return answer(std::move(result), kStatusSuccess);
}

// The checks run from cheapest to most specific, and each refusal returns before the lifecycle or
// the waiting requests are touched.
void FilesService::setFilesSyncStatus(const SetRequest& request) {
  if (request.requestId.empty() || request.sync.empty()) {
    host_.log(kLogWarning, kTag, u"Mandatory fields are missing in input XML");
    // Without a request id the requester could not tell the answer apart.
    if (!request.requestId.empty()) {
      sendSetAnswer(request.requester, failed(request.requestId, request.cloudId, kMissingSync));
    }
    return;
  }
  // The match is exact: "ON" or "true" is refused as invalid input.
  if (request.sync != kSyncOn && request.sync != kSyncOff) {
    sendSetAnswer(request.requester, failed(request.requestId, request.cloudId, kInvalidSync));
    return;
  }
  // Only a cloud of the user's list may have its sync, job and stored preference changed.
  if (!clouds_.listsCloud(request.cloudId)) {
    sendSetAnswer(request.requester, failed(request.requestId, request.cloudId, kUnknownCloud));
    return;
  }
  if (request.sync == kSyncOn) {
    turnOn(request);
  } else {
    turnOff(request);
  }
}

// Either answers at once or leaves an entry behind that reportSyncSwitchResult answers later. A
// cloud that is already on takes no ticket and starts nothing.
void FilesService::turnOn(const SetRequest& request) {
  if (isSyncOn(request.cloudId)) {
    sendSetAnswer(request.requester, succeeded(request.requestId, kSyncOn, request.cloudId));
    return;
  }
  // Entered before the switch: the engine's answer may come from inside the request it sends.
  const std::optional<uint64_t> ticket = addPending(request);
  // With 64 requests waiting, counted over all clouds, the switch is not even started, so this
  // request cannot turn sync on after being told that it failed.
  if (!ticket) {
    sendSetAnswer(request.requester,
                  failed(request.requestId, request.cloudId, kUnresponsivePlugin));
    return;
  }
  // Runs with mutex_ released, because a report made from inside this call locks it to take out
  // the entry just added.
  const bool started = lifecycle_.turnSyncOn(SyncOnKind::kTurnOn, request.requester.id,
                                             request.cloudId, AfterEnable::kStay);
  // A cloud left without a job will get no enable answer: its create was refused or could not be
  // sent. Whichever of this and a failed create's report comes first answers the request.
  if (!started || !jobs_.jobState(request.cloudId)) {
    // An empty result means a report has already taken and answered this request, so nothing more
    // is sent.
    if (std::optional<PendingSyncStatusRequest> entry = takePending(request.cloudId, *ticket)) {
      sendSetAnswer(entry->requester, failed(entry->requestId, u"", kDriftwellError));
    }
  }
}

// Works without the waiting map: the answer is sent before this returns. A cloud that is already
// off is answered with success and its job is left alone.
void FilesService::turnOff(const SetRequest& request) {
  if (!isSyncOn(request.cloudId)) {
    sendSetAnswer(request.requester, succeeded(request.requestId, kSyncOff, request.cloudId));
    return;
  }
  // Turning off destroys the job, whose answer is no disable answer, so nothing would answer a
  // waiting request; the stored preference says at once whether sync is off.
  lifecycle_.turnSyncOff(SyncOffKind::kTurnOff, request.requester.id, request.cloudId,
                         JobMemory::kForget);
  // The preference is read again after the switch: if it still says "on", the turn-off did not
  // take effect and the answer is a failure. Both answers leave out the cloud-id, unlike the early
  // one above.
  sendSetAnswer(request.requester, isSyncOn(request.cloudId)
                                       ? failed(request.requestId, u"", kUnresponsivePlugin)
                                       : succeeded(request.requestId, kSyncOff, u""));
}

// The limit check and the insert share one lock, so two handlers that both see 63 entries cannot
// both get in. Tickets start at 1, and one cloud may have several entries.
std::optional<uint64_t> FilesService::addPending(const SetRequest& request) {
  MutexLock lock(mutex_);
  if (pendingSyncStatusRequests_.size() >= kPendingRequestsKept) return std::nullopt;
  const uint64_t ticket = ++nextTicket_;
  pendingSyncStatusRequests_.emplace(
      request.cloudId, PendingSyncStatusRequest{ticket, request.requestId, request.requester});
  return ticket;
}

// The ticket picks one request among those waiting for the same cloud: with tickets 7 and 8 under
// one id, a failed start of 8 takes only 8 and leaves 7 waiting.
std::optional<FilesService::PendingSyncStatusRequest> FilesService::takePending(
    const std::u16string& cloudId, uint64_t ticket) {
  MutexLock lock(mutex_);
  auto [first, last] = pendingSyncStatusRequests_.equal_range(cloudId);
  for (auto it = first; it != last; ++it) {
    if (it->second.ticket != ticket) continue;
    // Moved out before the erase, which destroys the element that the iterator points to.
    PendingSyncStatusRequest entry = std::move(it->second);
    pendingSyncStatusRequests_.erase(it);
    return entry;
  }
  return std::nullopt;
}

size_t FilesService::pendingRequestCount() const {
  MutexLock lock(mutex_);
  return pendingSyncStatusRequests_.size();
}

// Taking the entries and erasing them is one locked step, so takePending cannot find a request
// that is about to be answered here. One added afterwards waits for the next report.
void FilesService::answerPendingSyncStatusRequests(const std::u16string& cloudId,
                                                   SwitchOutcome outcome) {
  std::vector<PendingSyncStatusRequest> answered;
  {
    MutexLock lock(mutex_);
    auto [first, last] = pendingSyncStatusRequests_.equal_range(cloudId);
    for (auto it = first; it != last; ++it) answered.push_back(std::move(it->second));
    pendingSyncStatusRequests_.erase(first, last);
  }
  if (answered.empty()) return;
  // Read once for the whole batch, so requests for the same cloud do not get differing answers.
  const bool on = isSyncOn(cloudId);
  for (const PendingSyncStatusRequest& entry : answered) {
    // A failed outcome decides alone; otherwise the stored preference must confirm it. Two
    // requests waiting for a cloud that now reads "on" get two successes, each with its own
    // request id.
    if (outcome == SwitchOutcome::kFailed) {
      sendSetAnswer(entry.requester, failed(entry.requestId, u"", kDriftwellError));
    } else if (on) {
      sendSetAnswer(entry.requester, succeeded(entry.requestId, kSyncOn, u""));
    } else {
      sendSetAnswer(entry.requester, failed(entry.requestId, u"", kUnresponsivePlugin));
    }
  }
}

// A report about anything but an enable leaves the waiting requests in place.
void FilesService::reportSyncSwitchResult(const std::u16string& cloudId, SyncSwitch which,
                                          SwitchOutcome outcome) {
  // Only enables are waited for: a turn-off is answered when it is made.
  if (which == SyncSwitch::kEnable) answerPendingSyncStatusRequests(cloudId, outcome);
}

}  // namespace filespanel
