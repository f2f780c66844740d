#include "host/container_client.h"

#include <limits>

#include "foundation/text_order.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

namespace {
constexpr const char16_t* kEmptyPayload = u"<container/>";

// Covers the space and U+0009 to U+000D; a different space character, such as U+00A0, stops the
// number before it starts and the result is 0.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

// Reads blanks, one optional sign, then digits up to the first other character: " -42x" gives -42,
// while "true" and "- 5" give 0.
int32_t readDecimalReply(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  // The limit is 2147483648, one above the largest int32_t, because that is the magnitude of the
  // smallest one. So "-2147483648" converts exactly, while the same digits without the sign are
  // cut to 2147483647. Capping at each digit also keeps the 64-bit product from overflowing,
  // however long the text is.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLimit) value = kLimit;  // saturate; more digits cannot bring it back
  }
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

ContainerClient::ContainerClient(const HostCallbacks* callbacks, std::u16string ownId,
                                 std::u16string ownVersion, std::u16string ownInstanceId,
                                 std::u16string targetId, std::u16string targetVersion,
                                 std::u16string kindOverride)
    : ownId_(std::move(ownId)),
      ownVersion_(std::move(ownVersion)),
      ownInstanceId_(std::move(ownInstanceId)),
      targetId_(std::move(targetId)),
      targetVersion_(std::move(targetVersion)),
      kindOverride_(std::move(kindOverride)),
      callbacks_(callbacks) {}

ContainerClient::ContainerClient(Unconnected, const HostCallbacks* callbacks,
                                 std::u16string targetId)
    : ContainerClient(callbacks, kPanelAppletId, u"1.0", u"", std::move(targetId), u"1.0") {
  connected_.store(false, std::memory_order_relaxed);
}

ContainerClient ContainerClient::forContainer(const HostCallbacks* callbacks) {
  return ContainerClient(Unconnected{}, callbacks, kContainerAppletId);
}

ContainerClient ContainerClient::forNativeContainer(const HostCallbacks* callbacks) {
  return ContainerClient(Unconnected{}, callbacks, kNativeContainerAppletId);
}

void ContainerClient::connect(const std::u16string& ownInstanceId) {
  std::call_once(connectOnce_, [&] {
    if (connected()) return;  // built with its identity
    ownInstanceId_ = ownInstanceId;
    connected_.store(true, std::memory_order_release);
  });
}

std::u16string ContainerClient::sendRequest(SendText name, SendText payload, uint8_t flag1,
                                            uint8_t flag3) {
  if (!connected()) return std::u16string();
  HostMessage record = outgoingRecord();
  record.kind = kindOverride_.empty() ? u"Applet" : kindOverride_.c_str();
  record.targetId = targetId_.c_str();
  record.targetVersion = targetVersion_.c_str();
  setRecordSource(record, ownId_, ownVersion_, ownInstanceId_);
  record.flag1 = flag1;
  record.flag3 = flag3;
  record.name = name.c_str();
  record.data = payload.c_str();
  return sendRecordThroughHost(callbacks_ ? callbacks_->sendMessage() : nullptr, record);
}

bool ContainerClient::sendExpectingTrue(SendText name, SendText payload, uint8_t flag1,
                                        uint8_t flag3) {
  return sameText(sendRequest(name, payload, flag1, flag3), u"true");
}

void ContainerClient::fillReceiver(ReceiverInfo& receiver) const {
  // Unconnected, the request is dropped and the identity is not read yet.
  if (!fillReceiverInfo_ || !connected()) return;
  receiver = ReceiverInfo{ownId_, ownVersion_, ownInstanceId_};
}

bool ContainerClient::showStatusBar(StatusBar record) {
  fillReceiver(record.receiver);
  return sendExpectingTrue(u"ShowStatusBar", lastStatusBar_.get(record, statusBarXml), 1, 0);
}

bool ContainerClient::hideStatusBar() {
  return sendExpectingTrue(u"HideStatusBar", kEmptyPayload, 1, 0);
}

// The one request here that sets the last flag to 1.
bool ContainerClient::showFileOpenDialogWithData(const std::u16string& xml) {
  return sendExpectingTrue(u"ShowFileOpenDialogWithData", xml, 1, 1);
}

bool ContainerClient::showProxyDialog() {
  return sendExpectingTrue(u"ShowProxyDialog", kEmptyPayload, 1, 0);
}

bool ContainerClient::changeNotificationIcon(const NotificationIconData& record) {
  // The icon changes on every status; the usual payloads are written once.
  if (const std::u16string* plain = plainNotificationIconXml(record)) {
    // A null result from the lookup means the record has no ready-made payload, so the XML is
    // built below.
    return sendExpectingTrue(u"ChangeNotificationIcon", *plain, 1, 0);
  }
  return sendExpectingTrue(u"ChangeNotificationIcon", notificationIconXml(record), 1, 0);
}

std::u16string ContainerClient::currentNotificationIcon() {
  return sendRequest(u"CurrentNotificationIcon", u"", 0, 0);
}

bool ContainerClient::showAlert(AlertData record) {
  fillReceiver(record.receiver);
  return sendExpectingTrue(u"ShowAlert", lastAlert_.get(record, alertDataXml), 0, 0);
}

bool ContainerClient::showAlertWithList(AlertWithList record) {
  fillReceiver(record.receiver);
  return sendExpectingTrue(u"ShowAlertWithList", alertWithListXml(record), 1, 0);
}

bool ContainerClient::enableSignOut() {
  return sendExpectingTrue(u"EnableSignOut", kEmptyPayload, 1, 0);
}

bool ContainerClient::disableSignOut() {
  return sendExpectingTrue(u"DisableSignOut", kEmptyPayload, 1, 0);
}

int32_t ContainerClient::openKeyraJumpURL(const JumpUrlData& record) {
  // An empty reply reads as 0, so the caller cannot tell it from a reply of "0".
  return readDecimalReply(sendRequest(u"OpenKeyraJumpURL", jumpUrlXml(record), 0, 0));
}

std::u16string ContainerClient::launchKeyraJumpURL(const std::u16string& url) {
  return sendRequest(u"LaunchKeyraJumpURL", url, 0, 0);
}

bool ContainerClient::enableQuit() { return sendExpectingTrue(u"EnableQuit", kEmptyPayload, 1, 0); }

bool ContainerClient::disableQuit() {
  return sendExpectingTrue(u"DisableQuit", kEmptyPayload, 1, 0);
}

bool ContainerClient::getUserProfileXml(std::u16string& output) {
  // The output is overwritten even when the request fails, so an earlier profile does not survive.
  // The reply is not checked to be XML.
  output = sendRequest(u"GetUserProfileXml", u"", 0, 0);
  return !output.empty();
}

bool ContainerClient::getProxyCredentials(ProxyCredentials& output) {
  return readProxyCredentials(sendRequest(u"GetProxyCredentials", kEmptyPayload, 0, 0), output);
}

bool ContainerClient::showReLaunchDialog() {
  return sendExpectingTrue(u"ShowReLaunchDialog", kEmptyPayload, 1, 0);
}

}  // namespace filespanel
