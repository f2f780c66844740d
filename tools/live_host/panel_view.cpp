/*
 * Rebuilds the panel's state by replaying the event log from its first event into an empty view.
 * Later events overwrite or clear the fields that earlier ones set, so the order of the log
 * decides the result. Nothing is kept between calls: a caller that waits for a change asks for a
 * fresh view each time. The description then puts that view on one line, leaving out the parts
 * that are empty.
 */
#include "panel_view.h"

#include "log_format.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

// Tries the names in the order given, so the caller lists the preferred element first. With
// {"titleText", "alertText"}, an alert without a title yields its alert text.
std::u16string firstNonEmpty(const pugi::xml_node& root, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::u16string text = textAt(root, name);
    if (!text.empty()) return text;
  }
  return u"";
}

// An event takes one branch at most. Where parsing is part of the condition, an unreadable payload
// matches no later branch either, and the view stays as it was.
void readEvent(const HostEvent& e, PanelView& view) {
  pugi::xml_document doc;
  if (e.category == "ui" && e.name == u"INIT") {
    // A UI that starts draws its screens afresh: what an earlier one was sent is not on it.
    view.viewState.clear();
    view.statusText.clear();
    view.quotaText.clear();
    view.percentageText.clear();
  } else if (e.category == "ui" && e.name == u"UPDATE_VIEW") {
    // An unreadable update keeps the texts of the view before it.
    if (!parseXml(e.data, doc)) return;
    const pugi::xml_node update = doc.select_node("//viewUpdate").node();
    view.viewState = textAt(update, "currentViewState");
    view.statusText = textAt(update, "statusText");
    view.quotaText = textAt(update, "quotaText");
    view.percentageText = textAt(update, "percentageText");
  } else if (e.category == "statusBar") {
    // The bar counts as shown even when its payload cannot be read; its texts are then blank, not
    // those of an earlier bar.
    view.statusBarShown = true;
    const bool read = parseXml(e.data, doc);
    view.statusBar = read ? textAt(doc, "/StatusBar/message") : u"";
    view.statusBarProgress = read ? textAt(doc, "/StatusBar/progress") : u"";
  } else if (e.category == "statusBarHidden") {
    view.statusBarShown = false;
    view.statusBar.clear();
    view.statusBarProgress.clear();
  } else if (e.category == "notificationIcon" && parseXml(e.data, doc)) {
    view.icon = textAt(doc, "/NotificationIconData/iconType");
  } else if (e.category == "alert" && parseXml(e.data, doc)) {
    const pugi::xml_node root = doc.child("AlertData");
    const std::u16string visibility = textAt(root, "visibilityState");
    if (visibility.rfind(u"hide", 0) == 0) {  // "hide_modal", "hide_no_network"
      view.alert.clear();
      view.alertAction.clear();
      return;
    }
    // The visibility state stays in front, as in "no_network: Offline", because the scenario
    // recognises an alert by that prefix.
    view.alert = visibility;
    const std::u16string text = firstNonEmpty(root, {"titleText", "alertText"});
    if (!text.empty()) view.alert += u": " + text;
    view.alertAction = textAt(root, "onActionMessage");
  } else if (e.category == "alertList" && parseXml(e.data, doc)) {
    const pugi::xml_node root = doc.child("AlertWithList");
    view.alertList = firstNonEmpty(root, {"title", "heading"});
    if (view.alertList.empty()) view.alertList = u"(no title)";
    view.alertListAction = textAt(root, "onActionMessage");
  } else if (e.category == "delivery" && e.source == u"K7Container_BL") {
    // The user answered an alert: OK sends its action message, Cancel the same with "Cancel".
    auto answers = [&e](const std::u16string& action) {
      // An empty action is refused first, or a message named just "Cancel" would answer an alert
      // that has no action. "GetHelpClicked" is answered by itself and by "GetHelpClickedCancel".
      return !action.empty() && (e.name == action || e.name == action + u"Cancel");
    };
    if (answers(view.alertAction)) view.alert.clear(), view.alertAction.clear();
    if (answers(view.alertListAction)) view.alertList.clear(), view.alertListAction.clear();
  } else if (e.category == "tray" && parseXml(e.data, doc)) {
    view.tray = textAt(doc, "/TrayNotificationData/message");
  }
}

std::string quoted(const std::u16string& text) {
  std::string shown = standin::toDisplayUtf8(text);
  // Line breaks and tabs become spaces so that the description stays on one line.
  for (char& c : shown) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return "\"" + shown + "\"";
}

}  // namespace

PanelView panelView(const EventLog& events) {
  PanelView view;
  view.icon = u"normal";
  for (const HostEvent& e : events.since(0)) {
    readEvent(e, view);
    // Moves on for events that changed nothing in the view too.
    view.sequence = e.sequence;
  }
  return view;
}

std::string describe(const PanelView& view) {
  std::string line = "view " + (view.viewState.empty() ? std::string("(none)")
                                                       : standin::toDisplayUtf8(view.viewState));
  line += ", status " + quoted(view.statusText) + ", quota " + quoted(view.quotaText);
  if (!view.percentageText.empty()) line += " " + quoted(view.percentageText);
  line += " | status bar " + (view.statusBarShown ? quoted(view.statusBar) : std::string("hidden"));
  if (view.statusBarShown && !view.statusBarProgress.empty() &&
      view.statusBarProgress != view.statusBar) {
    line += " " + quoted(view.statusBarProgress);
  }
  line += ", icon " + standin::toDisplayUtf8(view.icon);
  if (!view.alert.empty()) line += ", alert " + quoted(view.alert);
  if (!view.alertList.empty()) line += ", list alert " + quoted(view.alertList);
  if (!view.tray.empty()) line += ", tray " + quoted(view.tray);
  return line;
}

}  // namespace filespanel::livehost
