/*
 * Answers two requests from other products, one for the active cloud and one to change it, and
 * carries out the user's choice of a cloud. A query is parsed, turned into either an error or a
 * cloud list, and sent back through the bound context as a message of its own. A change request
 * only prompts the UI. The choice comes in separately through chooseActiveCloud, which updates the
 * cloud model, broadcasts the change and then raises the tray notification. What has to last
 * between these calls, such as the active cloud and the pending dialog, is kept in the cloud
 * model.
 */
#include "cloud/active_cloud_requests.h"

#include "foundation/log_sink.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"

namespace filespanel {
// Fixed wire texts: the message names, error codes, log tags and log lines of this file are what
// other products, the UI and log readers match on, byte for byte.
namespace {

constexpr const char16_t* kControllerTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kCloudTag = u"TyePrivate";
constexpr const char16_t* kResponseType = u"any.app.GetActiveCloudResponse";
constexpr const char16_t* kChangeCloudDialog = u"<isChangeCloudDialog>true</isChangeCloudDialog>";
constexpr const char16_t* kCloudNameMarker = u"@#<cloudName>@#";

// The reason travels as code and desc attributes on an error element with empty text, so the
// element is added first and the node it returns takes both attributes.
std::u16string errorResponse(const std::u16string& requestId, const char16_t* code,
                             const char16_t* description) {
  PayloadBuilder response(u"response");
  response.add(u"type", kResponseType);
  response.add(u"requestid", requestId);
  const XMLNode error = response.add(u"error", u"");
  response.addAttribute(error, u"code", code);
  response.addAttribute(error, u"desc", description);
  return response.finish();
}

}  // namespace

ActiveCloudRequests::ActiveCloudRequests(CloudModel& clouds, CloudModelPorts& ports,
                                         const HostCallbacks* callbacks)
    : clouds_(clouds),
      ports_(ports),
      callbacks_(callbacks),
      context_(std::make_shared<UnboundActiveCloudContext>(callbacks)),
      notices_(std::make_shared<UnboundCloudSwitchNotices>(callbacks)) {}

template <typename... Args>
void ActiveCloudRequests::log(int32_t level, const char16_t* tag, const char16_t* format,
                              const Args&... args) const {
  writeLog(callbacks_ ? callbacks_->log() : nullptr, level, kComponentPanel, tag, format, args...);
}

void ActiveCloudRequests::registerMessages(HandlerTable& table) {
  table.onMessage(u"hubc.app.GetActiveCloudRequest",
                  [this](HandlerResult result, const Message& message) {
                    log(kLogTrace, kControllerTag, u"Inside GetActiveCloudRequest");
                    const std::shared_ptr<ActiveCloudContext> context = context_.get();
                    handleGetActiveCloudRequest(message, context->isSignedIn(),
                                                context->isWaitingForUpdateActiveCloudCompleted());
                    // Success here only means the message was taken. The handler returns nothing,
                    // so a malformed request gets the same status, and the real answer goes out
                    // through answerRequester.
                    return answer(std::move(result), kStatusSuccess);
                  });
  table.onMessage(u"hubc.app.ChangeActiveCloudRequest",
                  [this](HandlerResult result, const Message& message) {
                    log(kLogTrace, kControllerTag, u"Inside ChangeActiveCloudRequest");
                    handleChangeActiveCloudRequest(message.data);
                    return answer(std::move(result), kStatusSuccess);
                  });
}

void ActiveCloudRequests::handleGetActiveCloudRequest(const Message& message, bool signedIn,
                                                      bool waiting) {
  log(kLogInfo, kCloudTag, u"Handling GetActiveCloudRequest");
  XMLParser parser;
  if (!parser.initWithXMLString(message.data)) {
    log(kLogWarning, kCloudTag, u"Invalid Request XML");
    return;
  }
  // Without a sender there is nobody to answer; an answer with empty target fields would leave
  // it to the command centre to decide who reads the user's cloud data.
  if (message.sourceId.empty()) {
    log(kLogWarning, kCloudTag, u"GetActiveCloudRequest without a requester is not answered");
    return;
  }
  // The query's result is not checked: a request without an id is still answered, with an empty
  // requestid.
  std::u16string requestId;
  parser.stringValueForXQuery(u"//request/requestid", requestId);
  std::u16string response;
  // Sign-in is tested first, so a signed-out user gets Err_SignInPending even when a cloud id is
  // stored.
  if (!signedIn) {
    response = errorResponse(requestId, u"Err_SignInPending", u"User is not Signed In");
  } else if (clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored).empty()) {
    response =
        errorResponse(requestId, u"Err_NoCloudAvailable", u"Cloud Data is currently un-available");
  } else {
    response = clouds_.buildCloudsInfo(u"<response/>", kResponseType, requestId,
                                       waiting ? clouds_.pendingCloudId() : u"");
  }
  if (response.empty()) return;  // the parser has logged why it could not be built
  context_->answerRequester(kResponseType, response, message.sourceId, message.sourceVersion);
}

void ActiveCloudRequests::handleChangeActiveCloudRequest(const std::u16string& data) {
  log(kLogInfo, kCloudTag, u"Handling ChangeActiveCloudRequest");
  XMLParser parser;
  if (!parser.initWithXMLString(data)) {
    log(kLogWarning, kCloudTag, u"Invalid Request XML");
    return;
  }
  // With a count of 0 or 1 there is nothing to choose: no dialog, no window, and the pending flag
  // stays as it was. A count of 2 goes on.
  if (clouds_.cloudCounts().first <= 1) return;
  // A UI that is not running is being started; it shows the dialog once it has.
  const bool shown =
      ports_.sendToUI(u"ShowChooseCloudDialog", kChangeCloudDialog, UiDelivery::kAsynchronous);
  // Written in both cases, so a dialog that was delivered also clears a flag left by an earlier
  // request.
  clouds_.setChooseCloudPending(!shown);
  ports_.showContainerWindow();
}

bool ActiveCloudRequests::chooseActiveCloud(const std::u16string& cloudId) {
  std::u16string name;
  // Both checks come before any change, which is what leaves the model untouched on failure. The
  // second also fetches the name that setActiveCloud needs.
  if (!clouds_.listsCloud(cloudId) || !clouds_.getCloudName(cloudId, name)) {
    log(kLogWarning, kCloudTag, u"chooseActiveCloud: %s is not one of the user's clouds", cloudId);
    return false;
  }
  // Must precede the notification, which compares cloudId with the stored active cloud and logs a
  // warning when they differ.
  clouds_.setActiveCloud(cloudId, name);
  clouds_.broadcastActiveCloud(cloudId, true);
  sendSwitchCloudNotification(cloudId);
  return true;
}

void ActiveCloudRequests::sendSwitchCloudNotification(const std::u16string& cloudId) {
  const std::shared_ptr<CloudSwitchNotices> notices = notices_.get();
  if (!notices->isTrayNotificationEnabled()) return;
  // A mismatch is only logged; the notification still goes out, naming the cloud passed in.
  if (cloudId != clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored)) {
    log(kLogWarning, kCloudTag,
        u"sendSwitchCloudNotification: Input ActiveCloudID doesn't match with the current "
        u"ActiveCloudID");
  }
  std::u16string name;
  clouds_.getCloudName(cloudId, name);
  const CloudSwitchTexts texts = notices->cloudSwitchTexts();
  TrayNotificationData record;
  record.iconType = kTrayIconInfo;
  record.title = texts.title;
  record.message = texts.message;
  // The name is put in quotes: with the name Work, "Now using @#<cloudName>@#" becomes "Now using
  // "Work"".
  ReplaceAll(record.message, kCloudNameMarker, u"\"" + name + u"\"");
  record.onActionMessage = u"TYEPrivateTrayNotificationClicked";
  record.contextHasLocalizationInfo = true;
  notices->showTrayNotification(std::move(record));
}

}  // namespace filespanel
