/*
 * Keeps the user's clouds in two maps, the incoming one read from the last payload and the current
 * one the panel works with, beside the active cloud's identifier and the state of each cloud's
 * job. parseCloudFeatureData fills the incoming map; updateClouds compares it with the current
 * one, moves it over, settles which cloud is active and announces the result through the ports.
 * The listing methods fall back to the incoming map while the current one is empty. One mutex
 * guards this state and is released before every port call, since the host may call back in while
 * a message is being sent.
 */
#include "cloud/cloud_model.h"

#include <algorithm>

#include "cloud/cloud_payload_reader.h"
#include "foundation/log_sink.h"
#include "foundation/markup_writer.h"
#include "foundation/text_order.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"TyePrivate";
constexpr const char16_t* kPublicCloudFixedName = u"Tessary";
// Stands for a failure of the whole cloud data; an error of a single cloud goes out in a document
// that also carries its cloudId.
constexpr const char16_t* kStorageErrorData = u"<data>Cloud Storage Error</data>";

// Appends one "cloud" element. Written straight as text: the list names every cloud, and a
// document for it cost more than the rest of the sign-in's choice of cloud.
void appendCloudElement(MarkupWriter& list, const std::u16string& id, const CloudRecord& record,
                        bool isPublic) {
  // The public cloud's element has the same children as the others, but its addresses and jump
  // target are blank whatever its record holds.
  const std::u16string empty;
  list.open(u"cloud");
  list.add(u"id", id);
  list.add(u"name", record.name);
  list.add(u"isPrivate", isPublic ? u"false" : record.isPrivate);
  list.add(u"assetStorageUri", isPublic ? empty : record.assetStorageUri);
  list.add(u"fileViewUri", isPublic ? empty : record.fileViewUri);
  list.add(u"jumpTargetClientId", isPublic ? empty : record.jumpTargetClientId);
  list.add(u"jumpTargetScope", isPublic ? empty : record.jumpTargetScope);
  list.close();
}

}  // namespace

// The callbacks pointer is kept and asked for its log sink at each log call, so it must outlive
// the model.
CloudModel::CloudModel(CloudModelPorts& ports, const HostCallbacks* callbacks)
    : ports_(ports), callbacks_(callbacks) {}

template <typename... Args>
void CloudModel::log(int32_t level, const char16_t* format, const Args&... args) const {
  writeLog(callbacks_->log(), level, kComponentPanel, kTag, format, args...);
}

// True means the incoming list was replaced. On every failing path the earlier incoming list
// stays, and the current list is not touched either way; updateClouds does that. The state becomes
// 3 as soon as a payload node is found, before its JSON is read.
bool CloudModel::parseCloudFeatureData(const std::u16string& xml) {
  XMLParser parser;
  if (!parser.initWithXMLString(xml)) {
    log(kLogWarning, u"Inside parseCloudFeatureData: Input XML is not valid");
    return false;
  }
  if (parser.nodeExistsXQuery(u"//plq-response/payload")) {
    std::u16string payload;
    parser.stringValueForXQuery(u"//plq-response/payload", payload);
    if (payload.empty()) log(kLogInfo, u"Inside parseCloudFeatureData: User has no privateCloud");
    {
      MutexLock lock(mutex_);
      cloudDataState_ = 3;
      featurePayload_ = payload;
    }
    // Read into a local map, so a payload that fails halfway leaves incomingClouds_ whole and the
    // lock is not held during the parsing.
    CloudMap parsed;
    if (!readCloudPayload(NativeToUTF8(payload), parsed)) {
      log(kLogWarning, u"Cannot process request. Not able to parse json payload");
      return false;
    }
    // The incoming list is what the last payload says; clouds of older payloads do not linger.
    MutexLock lock(mutex_);
    incomingClouds_ = std::move(parsed);
    return true;
  }
  // Without a payload node the response counts as an error, and its whole markup goes to the log.
  XMLNode root;
  std::u16string markup;
  if (parser.getRootNode(root)) parser.getXMLStringOfNode(root, markup);
  log(kLogWarning, u"Inside parseCloudFeatureData. Error response received in PLQ-Response = %s",
      markup);
  bool noCloudKnown;
  {
    MutexLock lock(mutex_);
    noCloudKnown = currentClouds_.empty();
  }
  // With a current list the panel carries on and the user hears nothing. With none a dialog is
  // tried, and if sendToUI answers false the state drops to 0, which makes showCloudStorageError
  // send the error screen later.
  if (noCloudKnown &&
      !ports_.sendToUI(u"ShowErrorDialog", kStorageErrorData, UiDelivery::kAsynchronous)) {
    MutexLock lock(mutex_);
    cloudDataState_ = 0;
  }
  return false;
}

// Uses no member, so it may run with the lock held. A public entry that is already listed keeps
// its record, which makes a second call harmless.
CloudMap CloudModel::listWithPublic(CloudMap list, bool publicAllowed,
                                    const std::u16string& publicName) {
  if (publicAllowed && list.count(kPublicCloudIdentifier) == 0) {
    CloudRecord record;
    record.name = publicName;
    record.isPrivate = u"false";
    list.emplace(kPublicCloudIdentifier, std::move(record));
  }
  return list;
}

// The caller holds mutex_. This is more than a query: in any state but 3 it answers false and, if
// there is a current list, sets the state to 3, so the next call does compare.
bool CloudModel::cloudListChangedLocked() {
  if (cloudDataState_ != 3) {
    if (!currentClouds_.empty()) cloudDataState_ = 3;
    return false;
  }
  // Equal sizes and every incoming id found among the current ones prove the id sets equal, so no
  // loop the other way is needed: {a, b} against {a, c} passes the size test and fails at b.
  // Contents are judged by etag alone; a new name under an old etag is no change.
  if (incomingClouds_.size() != currentClouds_.size()) return true;
  for (const auto& [id, record] : incomingClouds_) {
    auto it = currentClouds_.find(id);
    if (it == currentClouds_.end() || it->second.etag != record.etag) return true;
  }
  return false;
}

bool CloudModel::cloudListChanged() {
  MutexLock lock(mutex_);
  return cloudListChangedLocked();
}

// True when the clouds were reset or replaced, false when the current list stood or an empty one
// was merely filled without a detected change.
bool CloudModel::updateClouds(bool publicAllowed, bool privateMode) {
  bool masked;
  {
    MutexLock lock(mutex_);
    // Masked means nothing to show: no incoming cloud, and the public one is not allowed.
    masked = incomingClouds_.empty() && !publicAllowed;
  }
  if (masked) ports_.sendAnalyticsEvent(u"HUBC_PANEL_MASKED", {{u"PanelName", u"FILES_PANEL"}});

  if (!privateMode || masked) {
    {
      // Must come before chooseDefaultActiveCloud, which adds the public cloud to the current map
      // and broadcasts the stored payload; private clouds left here would stay listed in public
      // mode.
      MutexLock lock(mutex_);
      activeCloudId_.clear();
      featurePayload_.clear();
      currentClouds_.clear();
    }
    chooseDefaultActiveCloud(masked, privateMode);
    return true;
  }

  bool validate;
  {
    MutexLock lock(mutex_);
    validate = !currentClouds_.empty();
  }
  // With no current list, kKnownOnly would discard any stored id as unknown. It is then taken as
  // stored and checked below against the new list.
  const std::u16string active =
      getActiveCloudId(validate ? ActiveCloudCheck::kKnownOnly : ActiveCloudCheck::kAsStored);
  const std::u16string publicName = publicAllowed ? ports_.publicCloudName() : u"";

  bool changed;
  bool activeKnown = true;
  std::u16string onlyId;
  std::u16string onlyName;
  {
    MutexLock lock(mutex_);
    activeCloudId_ = active;
    incomingClouds_ = listWithPublic(std::move(incomingClouds_), publicAllowed, publicName);
    changed = cloudListChangedLocked();
    if (!changed) {
      // An unchanged, filled list ends the update here, with no message sent. An empty one takes
      // the incoming clouds: in a state other than 3 with only the public cloud allowed, the list
      // becomes that one entry, and being the sole choice it is made active below.
      if (!currentClouds_.empty()) return false;
      currentClouds_ = std::move(incomingClouds_);
      incomingClouds_.clear();
      if (currentClouds_.size() == 1) {
        onlyId = currentClouds_.begin()->first;
        onlyName = currentClouds_.begin()->second.name;
      }
    } else {
      currentClouds_ = std::move(incomingClouds_);
      incomingClouds_.clear();
      // Checked after the move, so the new list decides: active b with new clouds {a, c} is
      // cleared. An id that was empty already takes the same path.
      if (currentClouds_.count(activeCloudId_) == 0) {
        activeCloudId_.clear();
        activeKnown = false;
      }
    }
  }
  if (!changed) {
    // Called after the lock is released, because setActiveCloud takes it again and writes
    // preferences.
    if (!onlyId.empty()) setActiveCloud(onlyId, onlyName);
    return false;
  }
  if (!activeKnown) {
    // Once the user is asked, nothing is announced: the list for the other panels and the
    // broadcast wait until a cloud is active. If no dialog is due, as with a single cloud, the
    // first in the map's order is taken.
    if (askToChooseCloud(CloudListFirst::kSend)) return true;
    std::u16string firstId;
    std::u16string firstName;
    {
      MutexLock lock(mutex_);
      if (!currentClouds_.empty()) {
        firstId = currentClouds_.begin()->first;
        firstName = currentClouds_.begin()->second.name;
      }
    }
    if (!firstId.empty()) setActiveCloud(firstId, firstName);
  }
  sendCloudList();
  std::u16string announced;
  {
    // Read back rather than taken from the local copy, since setActiveCloud may just have replaced
    // it.
    MutexLock lock(mutex_);
    announced = activeCloudId_;
  }
  broadcastActiveCloud(announced, true);
  return true;
}

// Hands publicAllowed back so that the caller counts by the same answer the list was built with.
// The name is fetched before the lock because it is a port call.
CloudMap CloudModel::shownClouds(bool addPublicToCurrent, bool& publicAllowed) {
  publicAllowed = ports_.isPublicCloudAllowed();
  const std::u16string publicName = publicAllowed ? ports_.publicCloudName() : u"";
  CloudMap list;
  bool fromCurrent;
  {
    MutexLock lock(mutex_);
    fromCurrent = !currentClouds_.empty();
    list = fromCurrent ? currentClouds_ : incomingClouds_;
  }
  if (fromCurrent && !addPublicToCurrent) return list;
  return listWithPublic(std::move(list), publicAllowed, publicName);
}

void CloudModel::sendCloudList() {
  // Built once, so the UI and the other panels get the same text.
  const std::u16string markup = cloudListMarkup();
  ports_.sendToUI(u"UpdateCloudList", markup, UiDelivery::kAsynchronous);
  ports_.broadcastToAllPanels(u"UpdateCloudList", markup);
}

std::u16string CloudModel::cloudListMarkup() {
  bool publicAllowed;
  // Unlike getCloudList, a current list goes out as it is.
  const CloudMap list = shownClouds(false, publicAllowed);
  MarkupWriter document(u"clouds");
  // The public cloud is not counted: two private clouds and the public one give 3 - 1 = 2.
  const int64_t privateCount = static_cast<int64_t>(list.size()) - (publicAllowed ? 1 : 0);
  document.attribute(u"privateCloudCount", Int64ToString(privateCount));
  // The public cloud goes first, wherever its identifier sorts in the map; the loop then skips it.
  auto publicEntry = list.find(kPublicCloudIdentifier);
  if (publicEntry != list.end()) {
    appendCloudElement(document, publicEntry->first, publicEntry->second, true);
  }
  for (const auto& [id, record] : list) {
    if (id != kPublicCloudIdentifier) appendCloudElement(document, id, record, false);
  }
  return document.finish();
}

// Gives an empty text if rootText does not parse. An empty overrideId means the active cloud. The
// trueCloudCount attribute is the size of the current list, including the public cloud when it is
// listed there.
std::u16string CloudModel::buildCloudsInfo(const std::u16string& rootText,
                                           const std::u16string& type,
                                           const std::u16string& requestId,
                                           const std::u16string& overrideId) {
  std::u16string payload;
  std::u16string active;
  size_t trueCount;
  {
    MutexLock lock(mutex_);
    payload = featurePayload_;
    active = overrideId.empty() ? activeCloudId_ : overrideId;
    trueCount = currentClouds_.size();
  }
  XMLParser document;
  XMLNode root;
  if (!document.initWithXMLString(rootText) || !document.getRootNode(root)) return u"";
  document.addChildToNode(u"type", type, root);
  document.addChildToNode(u"requestid", requestId, root);
  // The payload travels as base64 of its UTF-8 form, so its characters need no escaping inside the
  // XML.
  const std::string utf8 = NativeToUTF8(payload);
  std::string base64;
  utilEncodeDataInBase64(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), base64);
  XMLNode clouds;
  if (document.addChildToNode(u"clouds", UTF8ToNative(base64), root, clouds)) {
    document.addAttributeToNode(clouds, u"activeCloud", active);
    document.addAttributeToNode(clouds, u"trueCloudCount",
                                Int64ToString(static_cast<int64_t>(trueCount)));
  }
  std::u16string markup;
  document.getXMLString(markup);
  return markup;
}

void CloudModel::broadcastActiveCloud(const std::u16string& cloudId, bool withPayload) {
  std::u16string requestId;
  CreateGUIDString(requestId);
  const std::u16string data =
      withPayload ? buildCloudsInfo(u"<message/>", kUpdateActiveCloudMessage, requestId, cloudId)
                  : u"";
  {
    // Stored before the broadcast, because a response can arrive while it is still going out and
    // must find the ids it answers. The request id is the one written into the payload.
    MutexLock lock(mutex_);
    pendingCloudId_ = cloudId;
    pendingRequestId_ = requestId;
  }
  log(kLogInfo, u"Broadcasting UpdateActiveCloud Message");
  ports_.broadcast(kUpdateActiveCloudMessage, data);
}

void CloudModel::chooseDefaultActiveCloud(bool publicUnusable, bool privateMode) {
  if (publicUnusable) {
    broadcastActiveCloud(u"", false);
    return;
  }
  if (privateMode) return;
  const std::u16string publicName = ports_.publicCloudName();
  {
    MutexLock lock(mutex_);
    // Set in memory only: the preferences keep the cloud chosen earlier.
    activeCloudId_ = kPublicCloudIdentifier;
    currentClouds_ = listWithPublic(std::move(currentClouds_), true, publicName);
  }
  broadcastActiveCloud(kPublicCloudIdentifier, true);
}

bool CloudModel::showChooseCloudDialogIfNeeded() { return askToChooseCloud(CloudListFirst::kKeep); }

// True when a dialog was requested. A missing active cloud among two or more comes before a
// pending change request, and only the latter brings the window forward. The pending flag is left
// as it is.
bool CloudModel::askToChooseCloud(CloudListFirst listFirst) {
  // A running UI asked to choose among new clouds is given them first; the other panels hear of
  // the list only once a cloud is active.
  auto sendListFirst = [&] {
    if (listFirst == CloudListFirst::kSend) {
      ports_.sendToUI(u"UpdateCloudList", cloudListMarkup(), UiDelivery::kAsynchronous);
    }
  };
  size_t known;
  {
    MutexLock lock(mutex_);
    known = currentClouds_.size();
  }
  if (known >= 2 && getActiveCloudId(ActiveCloudCheck::kKnownOnly).empty()) {
    sendListFirst();
    ports_.sendToUI(u"ShowChooseCloudDialog", u"<isChangeCloudDialog>false</isChangeCloudDialog>",
                    UiDelivery::kAsynchronous);
    return true;
  }
  if (chooseCloudPending()) {
    sendListFirst();
    ports_.sendToUI(u"ShowChooseCloudDialog", u"<isChangeCloudDialog>true</isChangeCloudDialog>",
                    UiDelivery::kAsynchronous);
    ports_.showContainerWindow();
    return true;
  }
  return false;
}

// An id already in memory is returned unchecked; kKnownOnly applies to one just loaded from the
// preferences. The read happens without the lock, hence the second look at activeCloudId_. An
// empty result is not remembered as an answer, so the next call reads the preferences again.
std::u16string CloudModel::getActiveCloudId(ActiveCloudCheck check) {
  const bool validate = check == ActiveCloudCheck::kKnownOnly;
  {
    MutexLock lock(mutex_);
    if (!activeCloudId_.empty()) return activeCloudId_;
  }
  std::u16string loaded = ports_.getPreferenceValue(kFilesApplicationId, u"activeCloudId");
  MutexLock lock(mutex_);
  if (!activeCloudId_.empty()) return activeCloudId_;  // chosen meanwhile on another thread
  if (validate && currentClouds_.count(loaded) == 0) loaded.clear();
  activeCloudId_ = loaded;
  return loaded;
}

// With an id in memory the name comes from the current list, and is empty if the id is not there.
// Otherwise the stored name is used; under kKnownOnly it counts only if the stored id is a current
// cloud, and that check also loads the id into memory.
std::u16string CloudModel::getActiveCloudName(ActiveCloudCheck check) {
  const bool validate = check == ActiveCloudCheck::kKnownOnly;
  {
    MutexLock lock(mutex_);
    if (!activeCloudId_.empty()) {
      auto it = currentClouds_.find(activeCloudId_);
      return it == currentClouds_.end() ? u"" : it->second.name;
    }
  }
  std::u16string name = ports_.getPreferenceValue(kFilesApplicationId, u"activeCloudName");
  if (!validate) return name;
  const std::u16string id = getActiveCloudId(ActiveCloudCheck::kKnownOnly);
  MutexLock lock(mutex_);
  return !id.empty() && currentClouds_.count(id) != 0 ? name : u"";
}

// Does not check the id and announces nothing; both are up to the caller. Id and name are stored
// together so that getActiveCloudName can answer before a list has arrived.
bool CloudModel::setActiveCloud(const std::u16string& cloudId, const std::u16string& name) {
  {
    MutexLock lock(mutex_);
    activeCloudId_ = cloudId;
  }
  ports_.setPreferenceValue(kFilesApplicationId, u"activeCloudId", cloudId);
  ports_.setPreferenceValue(kFilesApplicationId, u"activeCloudName", name);
  return true;
}

// The public cloud has its fixed name even when it is not listed. On false, name is left
// untouched.
bool CloudModel::getCloudName(const std::u16string& cloudId, std::u16string& name) {
  if (cloudId == kPublicCloudIdentifier) {
    name = kPublicCloudFixedName;
    return true;
  }
  MutexLock lock(mutex_);
  auto it = currentClouds_.find(cloudId);
  if (it == currentClouds_.end()) return false;
  name = it->second.name;
  return true;
}

// An unknown id gives a default record. The result is a copy, so it stays valid after the list is
// replaced.
CloudRecord CloudModel::getCloudRecord(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = currentClouds_.find(cloudId);
  return it == currentClouds_.end() ? CloudRecord() : it->second;
}

CloudMap CloudModel::getCloudList() {
  bool publicAllowed;
  return shownClouds(true, publicAllowed);
}

bool CloudModel::listsCloud(const std::u16string& cloudId) {
  if (cloudId.empty()) return false;
  {
    MutexLock lock(mutex_);
    const CloudMap& list = currentClouds_.empty() ? incomingClouds_ : currentClouds_;
    if (list.count(cloudId) != 0) return true;
  }
  // The public cloud is listed whenever it is allowed, as shownClouds adds it.
  return isPublicCloudId(cloudId) && ports_.isPublicCloudAllowed();
}

std::vector<std::u16string> CloudModel::getCloudIds() {
  // The keys of getCloudList, in its order, without a copy of every record: a sign-in asks for
  // them several times, and a record is a dozen texts.
  const bool publicAllowed = ports_.isPublicCloudAllowed();
  std::vector<std::u16string> ids;
  {
    MutexLock lock(mutex_);
    const CloudMap& list = currentClouds_.empty() ? incomingClouds_ : currentClouds_;
    ids.reserve(list.size() + 1);
    for (const auto& entry : list) ids.push_back(entry.first);
  }
  const std::u16string publicId = kPublicCloudIdentifier;
  // The ids come sorted from the map, so the public one goes in at its sorted place unless it is
  // there already. The extra slot reserved above spares a reallocation.
  const auto at = std::lower_bound(ids.begin(), ids.end(), publicId);
  if (publicAllowed && (at == ids.end() || *at != publicId)) ids.insert(at, publicId);
  return ids;
}

std::map<std::u16string, std::u16string> CloudModel::getCloudNames() {
  const bool publicAllowed = ports_.isPublicCloudAllowed();
  const std::u16string publicName = publicAllowed ? ports_.publicCloudName() : u"";
  std::map<std::u16string, std::u16string> names;
  {
    MutexLock lock(mutex_);
    const CloudMap& list = currentClouds_.empty() ? incomingClouds_ : currentClouds_;
    // The keys arrive in ascending order, so the hint at the end makes each insertion constant
    // time.
    for (const auto& [id, record] : list) names.emplace_hint(names.end(), id, record.name);
  }
  if (publicAllowed) names.emplace(kPublicCloudIdentifier, publicName);  // unless listed already
  return names;
}

// A failure of the whole cloud data outranks the cloud's own job state. A failed job takes the
// full error screen, one in error the error bar, and any other state sends nothing and answers
// false.
bool CloudModel::showCloudStorageError(const std::u16string& cloudId) {
  int32_t dataState;
  int32_t jobState = 0;
  {
    MutexLock lock(mutex_);
    dataState = cloudDataState_;
    auto it = cloudJobStates_.find(cloudId);
    if (it != cloudJobStates_.end()) jobState = it->second;
  }
  if (dataState == 0) {
    ports_.sendToUI(u"ShowErrorScreen", kStorageErrorData, UiDelivery::kAsynchronous);
    return true;
  }
  if (jobState != kCloudJobFailed && jobState != kCloudJobInError) return false;
  XMLParser document;
  XMLNode root;
  std::u16string markup;
  if (document.initWithXMLString(u"<message/>") && document.getRootNode(root)) {
    document.addChildToNode(u"data", u"Cloud Storage Error", root);
    document.addChildToNode(u"cloudId", cloudId, root);
    document.getXMLString(markup);
  }
  ports_.sendToUI(jobState == kCloudJobFailed ? u"ShowErrorScreen" : u"ShowErrorBar", markup,
                  UiDelivery::kAsynchronous);
  return true;
}

bool CloudModel::showCloudStorageErrors() {
  // Tested before the loop so that a general failure is sent once, not once for each cloud.
  if (cloudDataState() == 0) {
    ports_.sendToUI(u"ShowErrorScreen", kStorageErrorData, UiDelivery::kAsynchronous);
    return true;
  }
  bool any = false;
  for (const std::u16string& id : getCloudIds()) {
    // The loop goes on after a hit, so every cloud in trouble is reported.
    if (showCloudStorageError(id)) any = true;
  }
  return any;
}

// Both sizes are read under one lock, so they belong to the same moment.
std::pair<size_t, size_t> CloudModel::cloudCounts() {
  MutexLock lock(mutex_);
  return {currentClouds_.size(), incomingClouds_.size()};
}

int32_t CloudModel::cloudDataState() {
  MutexLock lock(mutex_);
  return cloudDataState_;
}

std::u16string CloudModel::featurePayload() {
  MutexLock lock(mutex_);
  return featurePayload_;
}

std::u16string CloudModel::pendingCloudId() {
  MutexLock lock(mutex_);
  return pendingCloudId_;
}

std::u16string CloudModel::pendingRequestId() {
  MutexLock lock(mutex_);
  return pendingRequestId_;
}

bool CloudModel::chooseCloudPending() {
  MutexLock lock(mutex_);
  return chooseCloudPending_;
}

void CloudModel::setChooseCloudPending(bool pending) {
  MutexLock lock(mutex_);
  chooseCloudPending_ = pending;
}

void CloudModel::setCloudJobState(const std::u16string& cloudId, int32_t state) {
  MutexLock lock(mutex_);
  cloudJobStates_[cloudId] = state;
}

// A cloud whose state was never set, or was cleared, answers 0.
int32_t CloudModel::cloudJobState(const std::u16string& cloudId) {
  MutexLock lock(mutex_);
  auto it = cloudJobStates_.find(cloudId);
  return it == cloudJobStates_.end() ? 0 : it->second;
}

void CloudModel::clearCloudJobStates() {
  MutexLock lock(mutex_);
  cloudJobStates_.clear();
}

// Forgets in memory only: the stored choice remains, so the next getActiveCloudId reads it again.
// The payload, the data state and the job states stay too.
void CloudModel::clearCloudsAndActiveCloud() {
  MutexLock lock(mutex_);
  activeCloudId_.clear();
  currentClouds_.clear();
  incomingClouds_.clear();
}

}  // namespace filespanel
