// ContainerClient: sends the panel's requests to one of the container's applets (alerts, status
// bar, tray icon, browser jump, proxy and file-open dialogs, relaunch, sign-out and quit switches)
// and reads their replies.
//
// The controller keeps two: one addressed to "K7Container_BL" for everything but the file-open
// and relaunch dialogs, which go to "K7Container_UINative". Payloads that name a receiver applet
// get the client's own identity while fillReceiverInfo is set (it is at construction). Nothing the
// client sends or receives is logged, so proxy credentials never reach a log line. The panel's two
// clients exist before the applet knows its instance id: until connect() they send nothing and
// every request answers as if the reply were empty. Thread-safe: the identity is written once,
// before the atomic connected flag is raised, and the one switch is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/alert_records.h"
#include "host/jump_url_record.h"
#include "host/last_payload.h"
#include "host/notification_icon_record.h"
#include "host/proxy_credentials.h"
#include "host/status_bar_record.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

inline constexpr const char16_t* kPanelAppletId = u"FilesPanel_BL";
inline constexpr const char16_t* kContainerAppletId = u"K7Container_BL";
inline constexpr const char16_t* kNativeContainerAppletId = u"K7Container_UINative";

class ContainerClient {
 public:
  ContainerClient(const HostCallbacks* callbacks, std::u16string ownId, std::u16string ownVersion,
                  std::u16string ownInstanceId, std::u16string targetId,
                  std::u16string targetVersion, std::u16string kindOverride = u"");
  virtual ~ContainerClient() = default;
  ContainerClient(const ContainerClient&) = delete;
  ContainerClient& operator=(const ContainerClient&) = delete;

  // The panel's two clients: own id "FilesPanel_BL" 1.0, addressed to "K7Container_BL" 1.0 or
  // "K7Container_UINative" 1.0; they send once connect() gives them the command-line instance id.
  static ContainerClient forContainer(const HostCallbacks* callbacks);
  static ContainerClient forNativeContainer(const HostCallbacks* callbacks);

  // Sets the own instance id of a client built unconnected and lets it send. The first call
  // wins: the id may be read by a send on another thread from then on.
  void connect(const std::u16string& ownInstanceId);
  bool connected() const { return connected_.load(std::memory_order_acquire); }

  // Sends one message of kind "Applet" (or the kind override) to the target and returns the
  // reply, empty when there is none or the client is not connected.
  virtual std::u16string sendRequest(SendText name, SendText payload, uint8_t flag1, uint8_t flag3);

  // Unless a comment says otherwise, a request answers true only for the exact reply "true".
  bool showStatusBar(StatusBar record);
  bool hideStatusBar();
  bool showFileOpenDialogWithData(const std::u16string& xml);  // the caller's XML, unchanged
  bool showProxyDialog();
  bool changeNotificationIcon(const NotificationIconData& record);
  std::u16string currentNotificationIcon();  // the reply text
  bool showAlert(AlertData record);
  bool showAlertWithList(AlertWithList record);
  bool enableSignOut();
  bool disableSignOut();
  // The reply read as a decimal integer: leading white space and a sign allowed, no digits give
  // 0, values beyond 32 bits saturate.
  int32_t openKeyraJumpURL(const JumpUrlData& record);
  std::u16string launchKeyraJumpURL(const std::u16string& url);  // the reply text
  bool enableQuit();
  bool disableQuit();
  // The reply goes to `output`; true when it is not empty.
  bool getUserProfileXml(std::u16string& output);
  // True when a reply came and parsed; see readProxyCredentials().
  bool getProxyCredentials(ProxyCredentials& output);
  bool showReLaunchDialog();

  bool fillReceiverInfo() const { return fillReceiverInfo_; }
  void setFillReceiverInfo(bool fill) { fillReceiverInfo_ = fill; }

  const std::u16string& ownId() const { return ownId_; }
  const std::u16string& ownVersion() const { return ownVersion_; }
  const std::u16string& ownInstanceId() const { return ownInstanceId_; }
  const std::u16string& targetId() const { return targetId_; }
  const std::u16string& targetVersion() const { return targetVersion_; }

 private:
  struct Unconnected {};
  ContainerClient(Unconnected, const HostCallbacks* callbacks, std::u16string targetId);

  bool sendExpectingTrue(SendText name, SendText payload, uint8_t flag1, uint8_t flag3);
  void fillReceiver(ReceiverInfo& receiver) const;

  std::u16string ownId_;
  std::u16string ownVersion_;
  std::u16string ownInstanceId_;
  std::u16string targetId_;
  std::u16string targetVersion_;
  std::u16string kindOverride_;
  const HostCallbacks* callbacks_;
  std::atomic<bool> fillReceiverInfo_{true};
  LastPayload<StatusBar> lastStatusBar_;
  LastPayload<AlertData> lastAlert_;
  std::once_flag connectOnce_;
  std::atomic<bool> connected_{true};
};

// The leading decimal integer of `text` as the container's numeric replies are read.
int32_t readDecimalReply(const std::u16string& text);

}  // namespace filespanel
