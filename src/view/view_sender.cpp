#include "view/view_sender.h"

#include <charconv>
#include <locale>
#include <sstream>

#include "foundation/general_number_text.h"
#include "foundation/markup_writer.h"
#include "foundation/text_order.h"
#include "localization/text_format.h"
#include "sync/driftwell_state.h"
#include "view/html_escape.h"

namespace filespanel {
// Fixed wire texts: the message name, log tag and log lines of this file are what peers and log
// readers match on, byte for byte, misspellings included.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";

// The view states that show the cloud's space and its texts.
constexpr uint32_t kShowsQuota = FA_STATE_SYNCED | FA_STATE_SYNCING | FA_STATE_SYNC_PAUSED |
                                 FA_STATE_SYNC_ERROR | FA_STATE_MIGRATING;

// Whether two records show the same space and texts: a view sent and the state of its cloud.
template <typename A, typename B>
bool sameSpaceAndTexts(const A& a, const B& b) {
  return a.usedSpace == b.usedSpace && a.totalSpace == b.totalSpace &&
         sameText(a.statusText, b.statusText) && sameText(a.quotaText, b.quotaText) &&
         sameText(a.percentageText, b.percentageText);
}

// The percentage as a stream writes a double by default: six significant digits, no trailing
// zeros, as "%g" does. Under the classic locale that is what writeGeneralNumber writes (to_chars
// for a value it leaves), without building a stream for every view; under any other global locale
// the stream writes it.
std::u16string defaultNumberText(double value) {
  std::string text;
  if (std::locale() == std::locale::classic()) {
    char written[kGeneralNumberTextMax];
    if (const size_t length = writeGeneralNumber(value, written)) {
      return std::u16string(written, written + length);
    }
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (error == std::errc()) text.assign(buffer, end);
  }
  if (text.empty()) {
    std::ostringstream stream;
    stream << value;
    text = stream.str();
  }
  return std::u16string(text.begin(), text.end());
}

}  // namespace

ViewSender::ViewSender(HostSender& host, UiChannel& ui, const PanelLocalization& localization,
                       CloudModel& clouds, CloudSyncStates& states, ViewRecords& records,
                       PortSlot<ViewPanelState>& panel)
    : host_(host),
      ui_(ui),
      localization_(localization),
      clouds_(clouds),
      states_(states),
      records_(records),
      panel_(panel) {}

void ViewSender::refreshView(const std::u16string& requestedCloudId) {
  refresh(requestedCloudId, nullptr);
}

void ViewSender::refreshView(const std::u16string& requestedCloudId,
                             const std::u16string& activeCloudId) {
  refresh(requestedCloudId, &activeCloudId);
}

void ViewSender::refresh(const std::u16string& requestedCloudId,
                         const std::u16string* knownActive) {
  // Two threads may decide their views in one order and hand them to the host in the other, so
  // the UI could end on the older one. A sender that finds the cloud moved on once its view went
  // out sends the newest again; the few rounds bound a cloud that keeps changing.
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    if (!panel_->isSignedIn()) {
      host_.log(kLogFine, kTag, u"Inside UpdateView: User is not yet signed in to show any view");
      return;
    }
    // The cloud looked at is referred to, not copied: the active one for an empty request.
    std::u16string readActive;
    if (round > 0 || knownActive == nullptr) {
      readActive = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
    }
    const std::u16string& activeCloudId =
        round == 0 && knownActive != nullptr ? *knownActive : readActive;
    const std::u16string& cloudId = requestedCloudId.empty() ? activeCloudId : requestedCloudId;
    std::optional<LastViewSent> sent = sendViewIfChanged(cloudId, activeCloudId);
    if (!sent) return;
    const LastViewSent now = states_.read(cloudId, [](const CloudSyncState& s) {
      return LastViewSent{s.viewState,  s.totalSpace, s.usedSpace,
                          s.statusText, s.quotaText,  s.percentageText};
    });
    if (sameView(now, *sent)) return;
    records_.forgetLastSent(cloudId);
  }
}

bool ViewSender::sameView(const LastViewSent& a, const LastViewSent& b) {
  return a.viewState == b.viewState &&
         ((a.viewState & kShowsQuota) == 0 || sameSpaceAndTexts(a, b));
}

std::optional<LastViewSent> ViewSender::sendViewIfChanged(const std::u16string& cloudId,
                                                          const std::u16string& activeCloudId) {
  if (!ui_.isInitialized()) {
    host_.log(kLogFine, kTag, u"Inside UpdateView: UI is not initialized");
    return std::nullopt;
  }
  const LastViewSent last = records_.lastSent(cloudId);
  host_.log(kLogFine, kTag, u"Inside UpdateView: lastViewStateSentToUI : %s",
            viewStateName(last.viewState));
  // One reading of the record; its texts are copied only when the view is sent.
  bool sameQuota = false;
  CloudSyncState state = states_.read(cloudId, [&](const CloudSyncState& s) {
    sameQuota = sameSpaceAndTexts(s, last);
    if (s.viewState != last.viewState || !sameQuota) return s;
    CloudSyncState decided;
    decided.viewState = s.viewState;
    return decided;
  });
  if (state.viewState == last.viewState) {
    if ((last.viewState & kShowsQuota) == 0) {
      host_.log(kLogFine, kTag, u"Inside UpdateView: no change in Last Display State");
      return std::nullopt;
    }
    if (sameQuota) {
      host_.log(kLogFine, kTag, u"Inside UpdateView: no change in used space and space");
      return std::nullopt;
    }
  }
  const auto sentView = [&state] {
    return LastViewSent{state.viewState,  state.totalSpace, state.usedSpace,
                        state.statusText, state.quotaText,  state.percentageText};
  };
  records_.setLastSent(cloudId, sentView());
  // The view document goes out on every change, so it is written straight as text.
  MarkupWriter data(u"data");
  data.open(u"viewUpdate");
  const bool hasActiveCloud = !activeCloudId.empty();
  switch (state.viewState) {
    case FA_STATE_UNDEFINED:
      if (panel_->isPanelFrozen()) return std::nullopt;
      data.add(u"currentViewState", viewStateName(state.viewState));
      break;
    case FA_STATE_NOT_SYNCED:
      if (!hasActiveCloud) {
        host_.log(kLogInfo, kTag, u"Inside UpdateView: No Active Cloud Available");
        return std::nullopt;
      }
      data.add(u"currentViewState", viewStateName(state.viewState));
      break;
    case FA_STATE_SYNCED:
    case FA_STATE_SYNCING:
    case FA_STATE_SYNC_PAUSED:
    case FA_STATE_SYNC_ERROR:
    case FA_STATE_MIGRATING:
    case FA_STATE_RESUMING: {
      if (!hasActiveCloud) {
        host_.log(kLogFine, kTag, u"Inside UpdateView: Waiting for Quota response from DRFW");
        host_.log(kLogFine, kTag, u"Inside UpdateView: Current ActiveCloud = %s", activeCloudId);
        host_.log(
            kLogFine, kTag,
            u"Inside UpdateView: displayData.usedSpace  = %d and  displayData.totalSpace = %d",
            static_cast<int>(state.usedSpace), static_cast<int>(state.totalSpace));
        return std::nullopt;
      }
      std::optional<std::u16string> replaced;
      if (state.viewState == FA_STATE_SYNC_PAUSED) {
        replaced = text(TextKey::PausedStatusText);
      } else if (state.viewState == FA_STATE_SYNC_ERROR &&
                 state.statusText != text(TextKey::OutOfStorageStatusText) &&
                 state.driftwellState != DriftwellStateStopped) {
        replaced = text(TextKey::SyncErrorStatusText);
      }
      // Only a replaced text is written back: writing back the text just read would undo one
      // another thread wrote meanwhile, and the view recorded above would be recorded again.
      if (replaced && !sameText(*replaced, state.statusText)) {
        state.statusText = std::move(*replaced);
        states_.update(cloudId,
                       [&](CloudSyncState& record) { record.statusText = state.statusText; });
        records_.setLastSent(cloudId, sentView());
      }
      data.add(u"percentage", defaultNumberText(quotaPercentage(state)));
      data.add(u"percentageText", htmlEscape(state.percentageText));
      data.add(u"quotaText", htmlEscape(state.quotaText));
      data.add(u"statusText", htmlEscape(state.statusText));
      data.add(u"totalSpaceText", htmlEscape(formatSize(localization_.texts(), state.totalSpace)));
      if (isPublicCloudId(activeCloudId) && state.totalSpace == 0) {
        data.add(u"totalSpaceUnApplicable", u"true");
      }
      data.add(u"currentViewState", viewStateName(state.viewState));
      break;
    }
    case FA_STATE_SYNC_OFF:
    case FA_STATE_DISABLED:
      data.add(u"currentViewState", viewStateName(state.viewState));
      break;
    default:
      break;
  }
  const std::u16string xml = data.finish();
  host_.log(kLogInfo, kTag, u"Inside UpdateView: Sending updateView xml to ui :  %s", xml);
  host_.sendToAppletFlagged(u"FilesPanel_UI", u"1.0", u"UPDATE_VIEW", xml);
  return sentView();
}

}  // namespace filespanel
