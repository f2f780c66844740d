// PanelView: what a person sees of the panel at one moment, read from the live host's events:
// the panel UI's view (state, status, quota and percentage texts of the newest "UPDATE_VIEW"),
// the container's status bar (its message while it is shown), the notification icon, the alert
// and the list alert on screen (until hidden or answered) and the newest tray notification. A
// scenario checks it after each step; a person reads it in one line.
#pragma once

#include <cstdint>
#include <string>

#include "event_log.h"

namespace filespanel::livehost {

struct PanelView {
  uint64_t sequence = 0;     // the newest event read
  std::u16string viewState;  // "FA_STATE_SYNCED", ...; empty before the first view
  std::u16string statusText, quotaText, percentageText;
  bool statusBarShown = false;
  std::u16string statusBar;          // the shown status bar's message
  std::u16string statusBarProgress;  // and its progress line
  std::u16string icon;               // the notification icon's type, "normal" until one was asked
  std::u16string alert;              // the alert shown: its visibility state, then title or text
  std::u16string alertList;          // the list alert shown: its title or heading
  std::u16string tray;               // the newest tray notification's message
  // The action messages that answer the alerts shown; the answer takes the alert away.
  std::u16string alertAction, alertListAction;
};

PanelView panelView(const EventLog& events);
// One line for a person: view, status and quota texts, then the container's status bar, icon,
// alerts and tray.
std::string describe(const PanelView& view);

}  // namespace filespanel::livehost
