#include "container_applet.h"

#include <array>
#include <utility>

#include "user_action.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

// The requests the container performs and confirms with "true", by the event they are kept as.
struct PerformedRequest {
  const char16_t* name;
  const char* category;
};
// The size has to match the rows: a spare element would hold a null name, which answer() would
// then compare as a string.
constexpr std::array<PerformedRequest, 13> kPerformed{{
    {u"ShowStatusBar", "statusBar"},
    {u"HideStatusBar", "statusBarHidden"},
    {u"ChangeNotificationIcon", "notificationIcon"},
    {u"ShowAlert", "alert"},
    {u"ShowAlertWithList", "alertList"},
    {u"ShowProxyDialog", "proxyDialog"},
    {u"EnableSignOut", "containerSwitch"},
    {u"DisableSignOut", "containerSwitch"},
    {u"EnableQuit", "containerSwitch"},
    {u"DisableQuit", "containerSwitch"},
    {u"ShowTab", "showTab"},
    {u"ShowContainerWindow", "showWindow"},
    {u"BroadCastMessageToAllPanels", "panelBroadcast"},
}};

// The icon words of "ChangeNotificationIcon" and the digit "CurrentNotificationIcon" answers.
char16_t iconDigit(const std::u16string& word) {
  static const std::array<std::pair<const char16_t*, char16_t>, 5> kIcons{{
      {u"sync", u'0'},
      {u"syncerror", u'1'},
      {u"badge", u'2'},
      {u"syncpaused", u'3'},
      {u"offline", u'4'},
  }};
  for (const auto& [text, digit] : kIcons) {
    if (word == text) return digit;
  }
  // Words outside the table end here too, so an unknown icon reads as the normal one.
  return u'5';  // "normal"
}

std::u16string truth(bool value) { return value ? u"true" : u"false"; }

}  // namespace

ContainerApplet::ContainerApplet(HostSwitches& switches, PanelUiApplet& ui, PluginInbox& inbox,
                                 EventLog& events, AppletIdentity plugin, UiLaunch uiLaunch)
    : switches_(switches),
      ui_(ui),
      inbox_(inbox),
      events_(events),
      plugin_(std::move(plugin)),
      uiLaunch_(uiLaunch) {}

std::u16string ContainerApplet::record(const std::string& category,
                                       const standin::OutgoingMessage& message,
                                       const std::u16string& reply) {
  // Hands the reply back unchanged, so a caller logs and answers in one statement and the event
  // shows what was really replied.
  events_.append(makeEvent(category, message, reply));
  return reply;
}

std::optional<std::u16string> ContainerApplet::answerAsCore(
    const standin::OutgoingMessage& message) {
  if (message.name == u"GetAppletRelation") {
    return std::u16string(u"<relation><relative_name>") + PanelUiApplet::kId +
           u"</relative_name><relative_version>1.0</relative_version></relation>";
  }
  if (message.name == u"IsOnline") return truth(switches_.online.load());
  return record("core", message, u"");
}

std::optional<std::u16string> ContainerApplet::answer(const standin::OutgoingMessage& message) {
  const std::u16string& name = message.name;
  for (const PerformedRequest& request : kPerformed) {
    if (name != request.name) continue;
    {
      // The lock ends before record() below, because EventLog::append() runs its listeners on this
      // thread: one that called back into this object would block on mutex_.
      std::lock_guard<std::mutex> lock(mutex_);
      // Both kinds of alert share one slot, so a newer alert of either kind replaces the one
      // before it.
      if (name == u"ShowAlert" || name == u"ShowAlertWithList") lastAlert_ = message.data;
      if (name == u"ShowStatusBar") lastStatusBar_ = message.data;
      if (name == u"HideStatusBar") lastStatusBar_.clear();
      if (name == u"ChangeNotificationIcon") {
        pugi::xml_document doc;
        // A payload that does not parse leaves the former digit in place, and the request is still
        // confirmed with "true".
        if (parseXml(message.data, doc)) {
          iconDigit_ = iconDigit(textAt(doc, "/NotificationIconData/iconType"));
        }
      }
    }
    return record(request.category, message, u"true");
  }
  if (name == u"OpenKeyraJumpURL") {
    standin::OutgoingMessage shown = message;
    // The jump request carries the proxy credentials: the password never reaches the events.
    shown.data = withoutElementTexts(message.data, "proxyPassword");
    record("jumpUrl", shown, u"0");
    return std::u16string(u"0");
  }
  if (name == u"LaunchKeyraJumpURL") return record("openUrl", message, u"true");
  // The questions answered from the switches return without record(), so asking them leaves no
  // event.
  if (name == u"IsOnline") return truth(switches_.online.load());
  if (name == u"IsWindowVisible") return truth(switches_.windowVisible.load());
  if (name == u"IsPanelMasked") return truth(switches_.panelMasked.load());
  if (name == u"IsPanelHidden") {
    // The data is the bare panel id, not XML. A panel that is neither of these two counts as not
    // hidden.
    if (message.data == plugin_.id) return truth(switches_.panelHidden.load());
    if (message.data == u"AssetsPanel_BL") return truth(switches_.assetsPanelHidden.load());
    return truth(false);
  }
  if (name == u"CurrentNotificationIcon") {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::u16string(1, iconDigit_);
  }
  if (name == u"GetUserProfileXml") {
    std::lock_guard<std::mutex> lock(mutex_);
    return profile_;
  }
  if (name == u"GetProxyCredentials") return std::u16string(u"<proxy-preferences/>");
  if (name == u"LaunchUIIfNotRunning") {
    // The reply tells whether the UI runs after the call; uiLaunch_, fixed at construction,
    // decides whether it may be started at all.
    const bool runs = ui_.launchIfNotRunning(uiLaunch_ == UiLaunch::kAllowed);
    return record("launchUi", message, truth(runs));
  }
  // An unknown request is logged and gets an empty reply instead of nullopt, so it can be found in
  // the events under "container".
  return record("container", message, u"");
}

std::u16string ContainerApplet::profile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return profile_;
}

void ContainerApplet::setProfile(std::u16string profile) {
  std::lock_guard<std::mutex> lock(mutex_);
  profile_ = std::move(profile);
}

void ContainerApplet::notify(const std::u16string& name, const std::u16string& data) {
  inbox_.post(appletMessage(kId, name, data));
}

bool ContainerApplet::callBack(const std::u16string& receiver, const std::u16string& name,
                               const std::u16string& data) {
  return sendUserAction(inbox_, events_, plugin_, kId, receiver, name, data);
}

bool ContainerApplet::answerAlert(AlertAnswer answer) {
  std::u16string payload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties lastAlert_, so an alert can be answered once; a second answer returns false
    // until another alert is shown.
    payload.swap(lastAlert_);
  }
  pugi::xml_document doc;
  if (payload.empty() || !parseXml(payload, doc)) return false;
  // Takes whatever root element there is, since the slot holds either an AlertData or an
  // AlertWithList payload.
  const pugi::xml_node root = doc.document_element();
  std::u16string name = textAt(root, "onActionMessage");
  if (name.empty()) return false;
  // A dismissed alert answers with its action message and "Cancel" after it.
  if (answer == AlertAnswer::kCancel) name += u"Cancel";
  return callBack(textAt(root, "ActionReceiverClientInfo/id"), name, textAt(root, "context"));
}

bool ContainerApplet::reportNetworkBack() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pugi::xml_document doc;
    if (lastAlert_.empty() || !parseXml(lastAlert_, doc) ||
        textAt(doc.document_element(), "visibilityState") != u"no_network") {
      return false;
    }
  }
  return answerAlert(AlertAnswer::kOk);
}

bool ContainerApplet::clickAlertItem(size_t index) {
  std::u16string payload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied, not taken: several items can be clicked in turn, and the alert can still be answered
    // afterwards.
    payload = lastAlert_;
  }
  pugi::xml_document doc;
  if (payload.empty() || !parseXml(payload, doc)) return false;
  const pugi::xml_node root = doc.child("AlertWithList");
  size_t at = 0;
  for (pugi::xml_node item : root.child("messages").children("message")) {
    // For index 1 the first item compares 0 with 1 and is skipped, and the second compares 1 with
    // 1 and is sent. An index past the last item falls through to false.
    if (at++ != index) continue;
    return callBack(textAt(root, "ActionReceiverClientInfo/id"), textAt(item, "onActionMessage"),
                    textAt(item, "context"));
  }
  return false;
}

bool ContainerApplet::clickStatusBar() {
  std::u16string payload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays stored after the click, so the button works again until the bar is hidden or replaced.
    payload = lastStatusBar_;
  }
  pugi::xml_document doc;
  if (payload.empty() || !parseXml(payload, doc)) return false;
  const pugi::xml_node root = doc.child("StatusBar");
  return callBack(textAt(root, "ActionReceiverClientInfo/id"), textAt(root, "onActionMessage"),
                  textAt(root, "context"));
}

}  // namespace filespanel::livehost
