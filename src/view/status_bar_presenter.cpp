/*
 * Builds the status bars and sends them to the container. The progress bar is composed in full
 * first and sent only if the panel is active and the cloud is still syncing, while the paused and
 * resumed bars check only the panel. The shared isStatusBarShown flag is set by showSyncProgress
 * and cleared by hide; show leaves it untouched, so it marks the syncing bar and not just any bar.
 */
#include "view/status_bar_presenter.h"

#include <utility>

#include "foundation/text_utils.h"
#include "localization/text_format.h"
#include "view/ui_channel.h"

namespace filespanel {

StatusBarPresenter::StatusBarPresenter(HostSender& host, HostLinks& links,
                                       const PanelLocalization& localization,
                                       CloudSyncStates& states, ViewFlags& flags,
                                       PortSlot<ViewPanelState>& panel, TrayAndIcon& icons)
    : host_(host),
      links_(links),
      localization_(localization),
      states_(states),
      flags_(flags),
      panel_(panel),
      icons_(icons) {}

// A hidden bar is no longer the syncing bar, so the next syncing status shows it again.
void StatusBarPresenter::hide() {
  flags_.isStatusBarShown.store(false);
  links_.container().hideStatusBar();
}

void StatusBarPresenter::show(StatusBarImage image, StatusBarAction action,
                              const std::u16string& message,
                              const std::u16string& onActionMessage) {
  StatusBar bar;
  bar.imageType = image;
  bar.actionType = action;
  bar.message = message;
  bar.onActionMessage = onActionMessage;
  // A receiver is named only when there is a click message to deliver; otherwise the bar keeps its
  // default receiver.
  if (!onActionMessage.empty()) bar.receiver = {kPanelAppletId, u"1.0", host_.appletInstanceId()};
  links_.container().showStatusBar(std::move(bar));
}

void StatusBarPresenter::showSyncProgress(const std::u16string& cloudId,
                                          const SyncProgressTexts& progress) {
  StatusBar bar;
  bar.message = text(TextKey::SyncingStatusText);
  bar.progress = bar.message;
  // The counts go only into texts that hold both, in the singular for one file; what cannot be
  // filled whole falls back to the plain syncing text.
  if (progress.items && progress.total) {
    const LocalizedTextTable& texts = localization_.texts();
    // The total, not the synced count, picks between singular and plural. With 3 items of 10 the
    // plural text gets "3" and "10" in place of its markers. Without secondsLeft a time marker
    // stays in the line, and the holdsMarker checks below then reject it.
    const auto filled = [&](TextKey plural, TextKey singular) {
      std::u16string line = textForCount(texts, plural, singular, *progress.total);
      ReplaceAll(line, u"@#<filesSynced>@#", IntToString(*progress.items));
      ReplaceAll(line, u"@#<totalFiles>@#", IntToString(*progress.total));
      if (progress.secondsLeft) {
        ReplaceAll(line, u"@#<timeLeft>@#", formatTime(texts, *progress.secondsLeft));
      }
      return line;
    };
    std::u16string message =
        filled(TextKey::StatusBarSyncingText, TextKey::StatusBarSyncingText_One);
    // An empty or partly filled text is dropped, and the plain syncing text set above stays, so no
    // raw marker reaches the user.
    if (!message.empty() && !holdsMarker(message)) bar.message = std::move(message);
    // Starts from the message just chosen, so both fields show the same text unless a complete
    // time-left text replaces this one below.
    bar.progress = bar.message;
    if (progress.secondsLeft) {
      std::u16string timeLeft =
          filled(TextKey::StatusBarSyncingTimeLeftText, TextKey::StatusBarSyncingTimeLeftText_One);
      if (!timeLeft.empty() && !holdsMarker(timeLeft)) bar.progress = std::move(timeLeft);
    }
  }
  bar.imageType = kBarImageSpinner;
  bar.actionType = kBarActionPause;
  bar.onActionMessage = u"StatusBarPauseSync";
  bar.receiver = {kPanelAppletId, u"1.0", host_.appletInstanceId()};
  // The view state is read last, after the texts are built, so a cloud that has already left
  // syncing gets no bar. In that case the flag and the icon stay unchanged too.
  if (panel_->isPanelActive() && states_.read(cloudId, [](const CloudSyncState& s) {
        return s.viewState;
      }) == FA_STATE_SYNCING) {
    links_.container().showStatusBar(std::move(bar));
    flags_.isStatusBarShown.store(true);
    icons_.changeNotificationIcon(kIconSync);
  }
}

void StatusBarPresenter::showPausedByUser() {
  if (panel_->isPanelActive()) {
    show(kBarImageNone, kBarActionNone, text(TextKey::StatusBarSyncPaused), u"");
  }
}

// Unlike the bar from showSyncProgress, this spinner offers no pause action.
void StatusBarPresenter::showResumedByUser() {
  if (panel_->isPanelActive()) {
    show(kBarImageSpinner, kBarActionNone, text(TextKey::SyncingStatusText), u"");
  }
}

}  // namespace filespanel
