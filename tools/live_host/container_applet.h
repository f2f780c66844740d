// ContainerApplet: the live host's container applet "K7Container_BL" and its core. It performs
// the plug-in's requests by keeping them as events (status bars, icons, alerts, list alerts, the
// sign-out and quit switches, jumps to web addresses, tabs) and answering "true"; it answers the
// questions (network, panel masked or hidden, window visible, current icon, user profile, proxy
// credentials, the UI applet's relation) from the host's switches; and it sends the container's
// notifications and the user's answers to alerts and to the status bar's button, addressed as
// the payload's receiver names. Thread-safe: all public functions lock mutex_ where they share
// state, and none holds it while posting.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "event_log.h"
#include "host_switches.h"
#include "panel_ui_applet.h"
#include "peer.h"

namespace filespanel::livehost {

class ContainerApplet : public standin::Peer {
 public:
  static constexpr const char16_t* kId = u"K7Container_BL";
  enum class AlertAnswer { kOk, kCancel };
  enum class UiLaunch { kAllowed, kRefused };

  ContainerApplet(HostSwitches& switches, PanelUiApplet& ui, PluginInbox& inbox, EventLog& events,
                  AppletIdentity plugin, UiLaunch uiLaunch);
  // Requests to the applet ("Applet" kind) and to the container itself ("Container" kind).
  std::optional<std::u16string> answer(const standin::OutgoingMessage& message) override;
  // Requests to the host's core ("Core" kind).
  std::optional<std::u16string> answerAsCore(const standin::OutgoingMessage& message);

  // The profile "GetUserProfileXml" answers; empty while nobody is signed in.
  void setProfile(std::u16string profile);
  // What "GetUserProfileXml" answers now (empty before the first sign-in).
  std::u16string profile() const;
  // A container notification to the plug-in.
  void notify(const std::u16string& name, const std::u16string& data);
  // The user's answer to the alert or list alert shown last; false when there is none to answer
  // or its receiver is not the plug-in.
  bool answerAlert(AlertAnswer answer);
  // The network is back: a no-network scrim still up goes down and reports it with its action
  // message (the plug-in then retries what lost connectivity stopped). False when none is up.
  bool reportNetworkBack();
  // The user clicks item `index` (from 0) of the list alert shown last.
  bool clickAlertItem(size_t index);
  // The user clicks the button of the status bar shown last.
  bool clickStatusBar();

 private:
  std::u16string record(const std::string& category, const standin::OutgoingMessage& message,
                        const std::u16string& reply);
  // Sends `name` with `data` to the receiver a payload names; false when it is not the plug-in.
  bool callBack(const std::u16string& receiver, const std::u16string& name,
                const std::u16string& data);

  HostSwitches& switches_;
  PanelUiApplet& ui_;
  PluginInbox& inbox_;
  EventLog& events_;
  const AppletIdentity plugin_;
  const UiLaunch uiLaunch_;

  mutable std::mutex mutex_;
  std::u16string profile_;
  std::u16string lastAlert_;      // the AlertData or AlertWithList payload shown last
  std::u16string lastStatusBar_;  // cleared when the bar is hidden
  char16_t iconDigit_ = u'5';     // "normal" until the plug-in chooses an icon
};

}  // namespace filespanel::livehost
