#include "view/view_presenter.h"

#include <algorithm>
#include <optional>

#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "localization/text_format.h"
#include "sync/driftwell_state.h"
#include "sync/set_driftwell_state.h"
#include "sync/sync_folder_path.h"

namespace filespanel {
// Fixed wire texts: the message names, log tags and log lines of this file are what peers and
// log readers match on, byte for byte, misspellings included.
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";

// The last path component, as the item-error summary names the one failing file.
std::u16string lastComponent(const std::u16string& path) { return splitSyncFolderPath(path).name; }

// Builds an error in the panel's own words for states that come without an error list. Its cloudId
// attribute matches the one collectItemErrors adds to the engine's errors, so both kinds in the
// record name their cloud.
std::u16string itemError(const std::u16string& title, const std::u16string& description,
                         const std::u16string& linkText, const std::u16string& isFileLocal,
                         const std::u16string& cloudId) {
  PayloadBuilder error(u"error");
  error.addAttribute(error.root(), u"title", title);
  error.addAttribute(error.root(), u"description", description);
  error.addAttribute(error.root(), u"linkText", linkText);
  error.addAttribute(error.root(), u"isfilelocal", isFileLocal);
  error.addAttribute(error.root(), u"cloudId", cloudId);
  return error.finish();
}

}  // namespace

ViewPresenter::ViewPresenter(HostSender& host, HostLinks& links, UiChannel& ui,
                             const PanelLocalization& localization, CloudModel& clouds,
                             CloudSyncStates& states, PanelPreferences& preferences,
                             SyncJobRecords& jobs, SyncLinks& syncPorts, NamedLock& quotaTextsLock)
    : host_(host),
      links_(links),
      ui_(ui),
      localization_(localization),
      clouds_(clouds),
      states_(states),
      preferences_(preferences),
      jobs_(jobs),
      syncPorts_(syncPorts),
      quotaTextsLock_(quotaTextsLock),
      panel_(std::make_shared<UnboundViewPanelState>(host.hostCallbacks())),
      icons_(host, links, preferences, flags_),
      statusBar_(host, links, localization, states, flags_, panel_, icons_),
      scrim_(host, links, flags_, icons_),
      sender_(host, ui, localization, clouds, states, records_, panel_) {}

void ViewPresenter::showPanelTrayNotification(TrayNotificationData record) {
  icons_.showPanelTrayNotification(std::move(record));
}

void ViewPresenter::changeNotificationIcon(NotificationIcon icon) {
  icons_.changeNotificationIcon(icon);
}

void ViewPresenter::setErrorPin(bool shown) { icons_.setErrorPin(shown); }

void ViewPresenter::reshowErrorPin() { icons_.reshowErrorPin(); }

bool ViewPresenter::isOnline() { return scrim_.isOnline(); }

AlertData ViewPresenter::noNetworkAlert(const std::u16string& onActionMessage) {
  return NoNetworkScrim::alert(onActionMessage);
}

bool ViewPresenter::raiseScrimIfOffline(const std::u16string& onActionMessage) {
  return scrim_.raiseIfOffline(onActionMessage);
}

void ViewPresenter::hideStatusBar() { statusBar_.hide(); }

void ViewPresenter::showStatusBar(StatusBarImage image, StatusBarAction action,
                                  const std::u16string& message,
                                  const std::u16string& onActionMessage) {
  statusBar_.show(image, action, message, onActionMessage);
}

void ViewPresenter::showSyncProgress(const std::u16string& cloudId,
                                     const SyncProgressTexts& progress) {
  statusBar_.showSyncProgress(cloudId, progress);
}

void ViewPresenter::showPausedByUser() { statusBar_.showPausedByUser(); }

void ViewPresenter::showResumedByUser() { statusBar_.showResumedByUser(); }

void ViewPresenter::showFrozen() {
  setErrorPin(false);
  changeNotificationIcon(kIconNormal);
  hideStatusBar();
}

// Only clears the flags and sends nothing to the UI or the container. The next user's first error
// pin or storage warning is then not taken for a repeat of the previous user's.
void ViewPresenter::forgetSignedInUser() {
  flags_.isErrorPinShown.store(false);
  flags_.isQuotaLimitNotified.store(false);
  flags_.isStorageLimitWarningShown.store(false);
}

bool ViewPresenter::updateQuotaString(const std::u16string& cloudId) {
  // The active cloud is looked up before the lock: the lookup may ask the host.
  if (clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored) != kPublicCloudIdentifier) return false;
  bool warn = false;
  {
    // Only the building of the texts is exclusive; the notification goes out after the lock.
    NamedLockHolder lock(quotaTextsLock_);
    const LocalizedTextTable& table = localization_.texts();
    const uint64_t revision = table.revision();
    struct Space {
      int64_t used, total;
      double percentage;
      bool textsKept;  // the record still holds the texts last built for this cloud
    };
    const Space state = states_.read(cloudId, [&](const CloudSyncState& s) {
      return Space{
          s.usedSpace, s.totalSpace, quotaPercentage(s),
          s.percentageText == quotaTexts_.percentageText && s.quotaText == quotaTexts_.quotaText};
    });
    const double p = state.percentage;
    // The warning goes out once as the quota nears its end, and again after it fell back.
    if (p >= 95 && p < 100) {
      warn = !flags_.isStorageLimitWarningShown.exchange(true);
    } else {
      flags_.isStorageLimitWarningShown.store(false);
    }
    // Most statuses leave the space as it was: the texts are built again only when the space, its
    // percentage, the localized texts or the record's texts changed since they were last built.
    const bool unchanged = state.textsKept && quotaTexts_.built && quotaTexts_.cloudId == cloudId &&
                           quotaTexts_.used == state.used && quotaTexts_.total == state.total &&
                           quotaTexts_.percentage == p && quotaTexts_.textsRevision == revision;
    if (!unchanged) {
      std::u16string percentageText = text(TextKey::PercentageText);
      std::u16string quotaText = text(TextKey::QuotaText);
      ReplaceAll(percentageText, u"@#<percentage>@#", formatDecimal(table, p));
      ReplaceAll(quotaText, u"@#<usedSpace>@#", formatSize(table, state.used));
      ReplaceAll(quotaText, u"@#<totalSpace>@#", formatSize(table, state.total));
      quotaTexts_ = {true, cloudId,  state.used,     state.total,
                     p,    revision, percentageText, quotaText};
      states_.update(cloudId, [&](CloudSyncState& record) {
        record.percentageText = std::move(percentageText);
        record.quotaText = std::move(quotaText);
      });
    }
  }
  if (warn) {
    TrayNotificationData record;
    record.message = text(TextKey::Err_AboutToReachStorageLimit_Notification);
    showPanelTrayNotification(std::move(record));
  }
  return true;
}

// True means that the network is missing and the scrim was raised. False has two meanings: the
// host is online, or the panel is not active and nothing was asked.
bool ViewPresenter::checkNetwork() {
  if (!panel_->isPanelActive()) return false;
  return raiseScrimIfOffline(u"FILES_NO_NETWORK_ERROR_RETRY");
}

void ViewPresenter::showEngineStopped() {
  const std::u16string cloudId = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  if (cloudId.empty()) return;
  const std::u16string preference = preferences_.syncPreference(cloudId);
  setDriftwellState(states_, host_.hostCallbacks(), cloudId, DriftwellStateStopped,
                    preference == u"on", preference, cloudId);
  settleViewState(DriftwellStateStopped, u"", cloudId);
}

void ViewPresenter::updateViewState(int32_t driftwellState, const std::u16string& message,
                                    const std::u16string& cloudId) {
  settleViewState(driftwellState, message, cloudId);
}

void ViewPresenter::updateViewStateFromStatus(int32_t driftwellState, const StatusFields& status,
                                              const std::u16string& cloudId) {
  settleViewState(driftwellState, status, cloudId);
}

void ViewPresenter::refreshView(const std::u16string& cloudId) { sender_.refreshView(cloudId); }

// Replaces the recorded view state where the panel or the user's choice outranks the engine, and
// returns the state that then holds. The preference, panel and job answers are gathered before the
// update; the choice itself is made inside it, so the current state is tested and replaced in one
// step.
uint32_t ViewPresenter::applyViewStateOverrides(const std::u16string& cloudId) {
  // One reference is held for all the questions, so binding another session meanwhile cannot mix
  // the answers of two panels.
  const std::shared_ptr<ViewPanelState> panel = panel_.get();
  const std::u16string preference = preferences_.syncPreference(cloudId);
  const bool masked = panel->isPanelMasked();
  const bool nothingToOffer = noCloudUsable(*panel, clouds_.cloudCounts());
  const bool pending = jobs_.isPending(cloudId);
  // The first override that applies wins: a panel with nothing to offer, a sync the user
  // switched off or paused, then a job whose enable is still on its way.
  const auto override = [&](uint32_t current) -> std::optional<uint32_t> {
    // Stands ahead of the preference: a masked panel whose sync is paused shows FA_STATE_DISABLED,
    // not the paused state.
    if (masked || nothingToOffer) return FA_STATE_DISABLED;
    if (preference != kJobOn) {
      // Any preference other than on or paused, an unknown text included, reads as off.
      return preference == kJobPaused ? FA_STATE_SYNC_PAUSED : FA_STATE_SYNC_OFF;
    }
    if (pending) {
      // A pending enable that began from the paused state shows as resuming, and stays so when
      // this runs again. From another state, such as FA_STATE_SYNCED, it becomes
      // FA_STATE_UNDEFINED until the job is no longer pending.
      return (current == FA_STATE_SYNC_PAUSED || current == FA_STATE_RESUMING) ? FA_STATE_RESUMING
                                                                               : FA_STATE_UNDEFINED;
    }
    return std::nullopt;
  };
  bool overridden = false;
  const uint32_t viewState = states_.update(cloudId, [&](CloudSyncState& state) {
    if (std::optional<uint32_t> next = override(state.viewState)) {
      state.viewState = *next;
      overridden = true;
    }
    return state.viewState;
  });
  if (overridden) {
    host_.log(kLogFine, kTag, u"Inside UpdateViewState: changing Current viewState = %s",
              viewStateName(viewState));
  }
  return viewState;
}

bool ViewPresenter::panelActive(std::optional<bool>& asked) {
  if (!asked) asked = panel_->isPanelActive();
  return *asked;
}

bool ViewPresenter::settleViewState(int32_t d, const std::u16string& message,
                                    const std::u16string& requestedCloudId) {
  return settle(d, message, nullptr, requestedCloudId);
}

bool ViewPresenter::settleViewState(int32_t d, const StatusFields& status,
                                    const std::u16string& requestedCloudId) {
  // Fields the intake did not read are not passed on; settle then parses the message text itself.
  return settle(d, status.message, status.read ? &status : nullptr, requestedCloudId);
}

bool ViewPresenter::settle(int32_t d, const std::u16string& message, const StatusFields* read,
                           const std::u16string& requestedCloudId) {
  host_.log(kLogInfo, kTag, u"Inside UpdateViewState: Current driftwellState = %s",
            driftwellStateName(d));
  const std::u16string activeCloudId = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  const std::u16string cloudId = requestedCloudId.empty() ? activeCloudId : requestedCloudId;
  ViewOutcome outcome;
  // A status the engine sent in answer to a request, not as news, carries "doNotNotify".
  if (read != nullptr) {
    outcome.doNotNotify = read->doNotNotify == u"true";
  } else {
    XMLParser parser;
    std::u16string doNotNotify;
    if (parser.initWithXMLString(message)) {
      parser.stringValueForXQuery(u"//message/doNotNotify", doNotNotify);
    }
    outcome.doNotNotify = doNotNotify == u"true";
  }
  // Whether the panel is active is asked of the container at most once for the steps below, when
  // one first needs it, and once more for the pin and icon at the end.
  std::optional<bool> active;
  // Whatever the engine reports but offline, a scrim still up is taken down once the network
  // check answers online.
  if (d != DriftwellStateOffline && scrim_.isRaised() && panelActive(active) && isOnline()) {
    flags_.isNoNetworkScrimShown.store(false);
    scrim_.lower();
  }
  const uint32_t viewState = applyViewStateOverrides(cloudId);
  // A limit notified once is notified again only after the engine left that state.
  if (d != DriftwellStateQuotaLimited) flags_.isQuotaLimitNotified.store(false);
  if (d != DriftwellStateLocalSpaceLimited) flags_.isLocalSpaceLimitNotified.store(false);
  host_.log(kLogFine, kTag, u"Inside UpdateViewState: Current viewState = %s",
            viewStateName(viewState));
  // Settles on other threads may move the cloud on meanwhile: the text is written only while the
  // cloud still is in the state it was decided for, so a view never carries an older state's text.
  const auto setStatusText = [&](TextKey key) {
    std::u16string status = text(key);
    states_.update(cloudId, [&](CloudSyncState& state) {
      if (state.viewState == viewState) state.statusText = status;
    });
  };
  switch (viewState) {
    case FA_STATE_SYNCED:
      updateQuotaString(cloudId);
      setStatusText(TextKey::SyncedStatusText);
      [[fallthrough]];
    case FA_STATE_UNDEFINED:
    case FA_STATE_NOT_SYNCED:
    case FA_STATE_SYNC_OFF:
    case FA_STATE_DISABLED:
      hideStatusBar();
      outcome.icon = kIconNormal;
      break;
    case FA_STATE_SYNC_PAUSED:
      if (panelActive(active)) {
        updateQuotaString(cloudId);
        setStatusText(TextKey::PausedStatusText);
        showStatusBar(kBarImageNone, kBarActionResume, text(TextKey::StatusBarSyncPaused),
                      u"StatusBarResumeSync");
        // The paused bar is not the syncing bar: the next syncing status shows its own.
        flags_.isStatusBarShown.store(false);
        outcome.icon = kIconSyncPaused;
      }
      break;
    case FA_STATE_SYNCING:
      updateQuotaString(cloudId);
      setStatusText(TextKey::SyncingStatusText);
      outcome.icon = kIconSync;
      if (!flags_.isStatusBarShown.load()) {
        const bool moving = d == DriftwellStateSyncing || d == DriftwellStateAnalyzing ||
                            d == DriftwellStateStopped;
        if (moving && panelActive(active)) {
          showStatusBar(kBarImageSpinner, kBarActionPause, text(TextKey::SyncingStatusText),
                        u"StatusBarPauseSync");
          flags_.isStatusBarShown.store(true);
        } else if (!moving) {
          hideStatusBar();
        }
      }
      scrim_.lower();
      break;
    case FA_STATE_MIGRATING: {
      std::u16string info1 = text(TextKey::MigratingInfoText1);
      std::u16string info2 = text(TextKey::MigratingInfoText2);
      std::u16string status = text(TextKey::MigratingStatusText);
      states_.update(cloudId, [&](CloudSyncState& state) {
        state.percentageText = info1;
        state.quotaText = info2;
        state.statusText = status;
      });
      outcome.icon = kIconSync;
      if (panelActive(active)) showStatusBar(kBarImageSpinner, kBarActionNone, status, u"");
      break;
    }
    case FA_STATE_RESUMING:
      setStatusText(TextKey::ResumingText);
      break;
    case FA_STATE_SYNC_ERROR:
      if (!settleSyncError(d, message, read ? read->document.get() : nullptr, cloudId, active,
                           outcome)) {
        return false;
      }
      break;
    default:
      break;
  }
  if (panel_->isPanelActive()) {
    setErrorPin(outcome.pin);
    // Nor the icon of a state the cloud has left.
    const bool stillDecided =
        states_.read(cloudId, [](const CloudSyncState& s) { return s.viewState; }) == viewState;
    if (!outcome.scrimShownHere && stillDecided) changeNotificationIcon(outcome.icon);
  }
  // A UI that runs is kept current whether or not the container shows the panel now: it may hold
  // a view sent while the panel was hidden (the sign-in's), and must not keep one older than the
  // engine's last report. Only a changed view goes out.
  if (ui_.isInitialized() && outcome.sendView && cloudId == activeCloudId) refreshView(cloudId);
  return true;
}

bool ViewPresenter::settleSyncError(int32_t d, const std::u16string& message, XMLParser* parsed,
                                    const std::u16string& cloudId, std::optional<bool>& active,
                                    ViewOutcome& outcome) {
  updateQuotaString(cloudId);
  hideStatusBar();
  records_.emptyItemErrors(cloudId);
  std::u16string errorStatus = text(TextKey::SyncErrorStatusText);
  states_.update(cloudId, [&](CloudSyncState& state) { state.statusText = errorStatus; });
  if (d == DriftwellStateOffline) {
    if (!panelActive(active)) return true;
    flags_.isNoNetworkScrimShown.store(true);
    outcome.scrimShownHere = true;
    if (outcome.doNotNotify) {
      outcome.sendView = false;
      return true;
    }
    if (!raiseScrimIfOffline(u"FILES_NO_NETWORK_ERROR_RETRY")) {
      outcome.sendView = false;
      return true;
    }
    host_.log(kLogFine, kTag, u"Inside UpdateViewState: Showing no network internet scrim");
  }
  flags_.isStatusBarShown.store(false);
  const std::u16string windowVisible =
      host_.sendToApplet(kContainerAppletId, host_.appletVersion(), u"IsWindowVisible", u"");
  if (!ui_.isPanelVisible() || windowVisible == u"false") {
    outcome.pin = true;
    outcome.icon = kIconSyncError;
  }
  const auto folderParts = [&] {
    return splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  };
  switch (d) {
    case DriftwellStateQuotaLimited: {
      std::u16string outOfStorage = text(TextKey::OutOfStorageStatusText);
      states_.update(cloudId, [&](CloudSyncState& state) { state.statusText = outOfStorage; });
      if (!flags_.isQuotaLimitNotified.load() && !outcome.doNotNotify) {
        icons_.showCloudTrayNotification(cloudId, text(TextKey::Err_OutOfStorage_Notification));
        flags_.isQuotaLimitNotified.store(true);
      }
      records_.appendItemError(
          cloudId,
          itemError(text(TextKey::Err_OutOfStorage), text(TextKey::Err_OutOfStorage_Resolution),
                    text(TextKey::Err_OutOfStorage_Link), u"false", cloudId));
      return true;
    }
    case DriftwellStateLocalSpaceLimited:
      if (!flags_.isLocalSpaceLimitNotified.load() && !outcome.doNotNotify) {
        icons_.showCloudTrayNotification(cloudId, text(TextKey::Err_HardDriveFull_Notification));
        flags_.isLocalSpaceLimitNotified.store(true);
      }
      records_.appendItemError(
          cloudId, itemError(text(TextKey::Err_HardDriveFull),
                             text(TextKey::Err_HardDriveFull_Resolution), u"", u"true", cloudId));
      return true;
    case DriftwellStateProxyAuthError:
      links_.container().showProxyDialog();
      return true;
    case DriftwellStateLocalFolderMissing: {
      const SyncFolderPathParts parts = folderParts();
      if (!parts.location.empty()) {
        host_.log(kLogTrace, kTag,
                  u"Showing LocalFolderMissingDialog due to DriftwellState LocalFolderMissing");
      }
      syncPorts_.dialogs->showFolderMissingDialog(cloudId, u"LocalFolderMissing", parts.name,
                                                  parts.location);
      return true;
    }
    case DriftwellStateLocalFolderInaccessible: {
      const SyncFolderPathParts parts = folderParts();
      if (!parts.location.empty()) {
        host_.log(
            kLogTrace, kTag,
            u"Showing FolderCreationFailedDialog due to DriftwellState LocalFolderInaccessible");
      }
      syncPorts_.dialogs->showFolderCreationFailedDialog(cloudId, u"AccessDeniedFailure",
                                                         parts.name, parts.location);
      return true;
    }
    case DriftwellStateStopped: {
      // The engine's process is gone, which the plain error text would not say.
      std::u16string stopped = text(TextKey::SyncEngineStoppedStatusText);
      if (!stopped.empty()) {
        states_.update(cloudId, [&](CloudSyncState& state) { state.statusText = stopped; });
      }
      return true;
    }
    case DriftwellStateAuthError:
      changeNotificationIcon(kIconOffline);
      return collectItemErrors(message, parsed, cloudId, outcome);
    case DriftwellStateSyncLocalError:
    case DriftwellStateSyncServerError:
    case DriftwellStateOffline:
    case DriftwellStateUserBlackListed:
    case DriftwellStateClientIdNotWhiteListed:
    case DriftwellStateJobDoesNotExist:
    case DriftwellStateTooManyUsers:
    case DriftwellStateTooManyJobs:
    case DriftwellStateLocalPathConflict:
    case DriftwellStateRemotePathConflict:
      return true;
    default:
      return collectItemErrors(message, parsed, cloudId, outcome);
  }
}

bool ViewPresenter::collectItemErrors(const std::u16string& message, XMLParser* parsed,
                                      const std::u16string& cloudId, ViewOutcome& outcome) {
  // A message that does not parse ends the view update here.
  XMLParser own;
  if (parsed == nullptr && !own.initWithXMLString(message)) return false;
  XMLParser& parser = parsed != nullptr ? *parsed : own;
  long count = 0;
  XMLNodeList nodes = parser.getNodeListForXQuery(u"//message/errors/error", count);
  if (count > 0) {
    host_.log(kLogInfo, kTag, u"Recieved '%d' item errors in sync status from Driftwell.",
              static_cast<int>(count));
  }
  std::u16string lastPath;
  const long limit = std::min<long>(count, static_cast<long>(kMaxItemErrors));
  for (long i = 0; i < limit; ++i) {
    XMLNode node = parser.getNodeAtIndexFromNodeList(nodes, i);
    parser.addAttributeToNode(node, u"cloudId", cloudId);
    XMLTextMap attributes = parser.getAttrsMapOfNode(node);
    const std::u16string type = attributes[u"type"];
    const std::u16string code = attributes[u"code"];
    lastPath = attributes[u"path"];
    if (type == u"local_err" && code == u"transient_error") {
      outcome.doNotNotify = true;
      outcome.sendView = false;
      break;
    }
    bool last = false;
    if (type == u"disk_full" && code == u"none") {
      last = true;
      parser.addAttributeToNode(node, u"forceOpenWeb", u"true");
      std::u16string outOfStorage = text(TextKey::OutOfStorageStatusText);
      states_.update(cloudId, [&](CloudSyncState& state) { state.statusText = outOfStorage; });
      if (!outcome.doNotNotify) {
        icons_.showCloudTrayNotification(cloudId, text(TextKey::Err_OutOfStorage_Notification));
        flags_.isQuotaLimitNotified.store(true);
      }
    } else if (type == u"out_of_local_disk_space" || type == u"memory_full") {
      last = true;
      if (!outcome.doNotNotify) {
        icons_.showCloudTrayNotification(cloudId, text(TextKey::Err_HardDriveFull_Notification));
        flags_.isLocalSpaceLimitNotified.store(true);
      }
    }
    std::u16string markup;
    if (parser.getXMLStringOfNode(node, markup)) {
      records_.appendItemError(cloudId, std::move(markup));
    }
    if (last) break;
  }
  if (!outcome.doNotNotify) {
    icons_.showCloudTrayNotification(cloudId, itemErrorSummary(count, lastComponent(lastPath)));
  }
  return true;
}

std::u16string ViewPresenter::itemErrorSummary(long count, const std::u16string& fileName) const {
  // "#" stands for the one file's name, or for how many failed; a status that names no file, or
  // none at all, gets the plain error text rather than a sentence with a hole in it.
  std::u16string summary = text(count == 1 ? TextKey::ErrorString_One : TextKey::ErrorString_Many);
  const bool counts = summary.find(u'#') != std::u16string::npos;
  if (counts && count == 1 && !fileName.empty()) {
    ReplaceAll(summary, u"#", fileName);
  } else if (counts && count > 1) {
    ReplaceAll(summary, u"#", Int64ToString(count));
  } else if (counts) {
    summary = text(TextKey::SyncErrorStatusText);
  }
  return summary;
}

}  // namespace filespanel
