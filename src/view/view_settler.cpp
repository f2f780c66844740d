#include "view/view_settler.h"

#include <algorithm>
#include <optional>

#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "foundation/text_order.h"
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

// An equal text is left as it is: most statuses write the text their cloud already shows.
void assignIfDifferent(std::u16string& to, const std::u16string& from) {
  if (!sameText(to, from)) to = from;
}

// The last path component, as the item-error summary names the one failing file.
std::u16string lastComponent(const std::u16string& path) { return splitSyncFolderPath(path).name; }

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

ViewSettler::ViewSettler(HostSender& host, HostLinks& links, UiChannel& ui,
                         const PanelLocalization& localization, CloudModel& clouds,
                         CloudSyncStates& states, PanelPreferences& preferences,
                         SyncJobRecords& jobs, SyncLinks& syncPorts, Parts parts)
    : host_(host),
      links_(links),
      ui_(ui),
      localization_(localization),
      clouds_(clouds),
      states_(states),
      preferences_(preferences),
      jobs_(jobs),
      syncPorts_(syncPorts),
      flags_(parts.flags),
      records_(parts.records),
      panel_(parts.panel),
      tray_(parts.tray),
      statusBar_(parts.statusBar),
      scrim_(parts.scrim),
      quotaTexts_(parts.quotaTexts),
      sender_(parts.sender) {}

void ViewSettler::showFrozen() {
  tray_.setErrorPin(false);
  tray_.changeNotificationIcon(kIconNormal);
  statusBar_.hide();
}

void ViewSettler::forgetSignedInUser() {
  flags_.isErrorPinShown.store(false);
  flags_.isQuotaLimitNotified.store(false);
  flags_.isStorageLimitWarningShown.store(false);
}

void ViewSettler::showEngineStopped() {
  const std::u16string cloudId = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  if (cloudId.empty()) return;
  const std::u16string preference = preferences_.syncPreference(cloudId);
  setDriftwellState(states_, host_.hostCallbacks(), cloudId, DriftwellStateStopped,
                    preference == u"on", preference, cloudId);
  const StatusReadings readings{preference, cloudId};
  settleViewState(DriftwellStateStopped, StatusFields(), cloudId, &readings);
}

uint32_t ViewSettler::applyViewStateOverrides(const std::u16string& cloudId,
                                              const std::u16string& preference) {
  // The slot keeps every binding alive, so its current one is read without a lock or a share.
  ViewPanelState* panel = panel_.operator->();
  const bool masked = panel->isPanelMasked();
  const bool nothingToOffer = noCloudUsable(*panel, clouds_.cloudCounts());
  const bool pending = jobs_.isPending(cloudId);
  // The first override that applies wins: a panel with nothing to offer, a sync the user
  // switched off or paused, then a job whose enable is still on its way.
  const auto override = [&](uint32_t current) -> std::optional<uint32_t> {
    if (masked || nothingToOffer) return FA_STATE_DISABLED;
    if (!sameText(preference, kJobOn)) {
      return sameText(preference, kJobPaused) ? FA_STATE_SYNC_PAUSED : FA_STATE_SYNC_OFF;
    }
    if (pending) {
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

bool ViewSettler::panelActive(std::optional<bool>& asked) {
  if (!asked) asked = panel_->isPanelActive();
  return *asked;
}

void ViewSettler::lowerScrimIfBackOnline(int32_t d, std::optional<bool>& active) {
  if (d != DriftwellStateOffline && scrim_.isRaised() && panelActive(active) && scrim_.isOnline()) {
    flags_.isNoNetworkScrimShown.store(false);
    scrim_.lower();
  }
}

bool ViewSettler::settleViewState(int32_t d, const StatusFields& status,
                                  const std::u16string& requestedCloudId,
                                  const StatusReadings* readings) {
  host_.log(kLogInfo, kTag, u"Inside UpdateViewState: Current driftwellState = %s",
            driftwellStateName(d));
  std::u16string readActive;
  if (readings == nullptr) readActive = clouds_.getActiveCloudId(ActiveCloudCheck::kAsStored);
  const std::u16string& activeCloudId = readings != nullptr ? readings->activeCloudId : readActive;
  const std::u16string& cloudId = requestedCloudId.empty() ? activeCloudId : requestedCloudId;
  // The processing's preference is of the cloud it processed, the one asked for.
  const bool preferenceRead = readings != nullptr && !requestedCloudId.empty();
  ViewOutcome outcome;
  // A status the engine sent in answer to a request, not as news, carries "doNotNotify".
  outcome.doNotNotify = sameText(status.doNotNotify, u"true");
  // Whether the panel is active is asked of the container at most once for the steps below, when
  // one first needs it, and once more for the pin and icon at the end.
  std::optional<bool> active;
  lowerScrimIfBackOnline(d, active);
  // The processing's reading is referred to, not copied.
  std::u16string readPreference;
  if (!preferenceRead) readPreference = preferences_.syncPreference(cloudId);
  const uint32_t viewState =
      applyViewStateOverrides(cloudId, preferenceRead ? readings->preference : readPreference);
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
      if (state.viewState == viewState) assignIfDifferent(state.statusText, status);
    });
  };
  switch (viewState) {
    case FA_STATE_SYNCED:
      quotaTexts_.update(cloudId, activeCloudId);
      setStatusText(TextKey::SyncedStatusText);
      [[fallthrough]];
    case FA_STATE_UNDEFINED:
    case FA_STATE_NOT_SYNCED:
    case FA_STATE_SYNC_OFF:
    case FA_STATE_DISABLED:
      statusBar_.hide();
      outcome.icon = kIconNormal;
      // Offline while the quota is not known yet shows the cloud not synced, not in error; the
      // scrim must still go up, since the network-back answer of its retry is what enables the
      // jobs lost connectivity stopped again.
      if (viewState == FA_STATE_NOT_SYNCED && d == DriftwellStateOffline && !outcome.doNotNotify &&
          panelActive(active) && scrim_.raiseIfOffline(u"FILES_NO_NETWORK_ERROR_RETRY")) {
        outcome.scrimShownHere = true;
      }
      break;
    case FA_STATE_SYNC_PAUSED:
      if (panelActive(active)) {
        quotaTexts_.update(cloudId, activeCloudId);
        setStatusText(TextKey::PausedStatusText);
        statusBar_.show(kBarImageNone, kBarActionResume, text(TextKey::StatusBarSyncPaused),
                        u"StatusBarResumeSync");
        // The paused bar is not the syncing bar: the next syncing status shows its own.
        flags_.isStatusBarShown.store(false);
        outcome.icon = kIconSyncPaused;
      }
      break;
    case FA_STATE_SYNCING:
      quotaTexts_.update(cloudId, activeCloudId);
      setStatusText(TextKey::SyncingStatusText);
      outcome.icon = kIconSync;
      if (!flags_.isStatusBarShown.load()) {
        const bool moving = d == DriftwellStateSyncing || d == DriftwellStateAnalyzing ||
                            d == DriftwellStateStopped;
        if (moving && panelActive(active)) {
          statusBar_.show(kBarImageSpinner, kBarActionPause, text(TextKey::SyncingStatusText),
                          u"StatusBarPauseSync");
          flags_.isStatusBarShown.store(true);
        } else if (!moving) {
          statusBar_.hide();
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
      if (panelActive(active)) statusBar_.show(kBarImageSpinner, kBarActionNone, status, u"");
      break;
    }
    case FA_STATE_RESUMING:
      setStatusText(TextKey::ResumingText);
      break;
    case FA_STATE_SYNC_ERROR:
      if (!settleSyncError(d, status.document.get(), cloudId, activeCloudId, active, outcome)) {
        return false;
      }
      break;
    default:
      break;
  }
  if (panel_->isPanelActive()) {
    tray_.setErrorPin(outcome.pin);
    // Nor the icon of a state the cloud has left.
    const bool stillDecided =
        states_.read(cloudId, [](const CloudSyncState& s) { return s.viewState; }) == viewState;
    if (!outcome.scrimShownHere && stillDecided) tray_.changeNotificationIcon(outcome.icon);
  }
  // A UI that runs is kept current whether or not the container shows the panel now: it may hold
  // a view sent while the panel was hidden (the sign-in's), and must not keep one older than the
  // engine's last report. Only a changed view goes out.
  if (ui_.isInitialized() && outcome.sendView && sameText(cloudId, activeCloudId))
    sender_.refreshView(cloudId, activeCloudId);
  return true;
}

bool ViewSettler::settleSyncError(int32_t d, XMLParser* parsed, const std::u16string& cloudId,
                                  const std::u16string& activeCloudId, std::optional<bool>& active,
                                  ViewOutcome& outcome) {
  quotaTexts_.update(cloudId, activeCloudId);
  statusBar_.hide();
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
    if (!scrim_.raiseIfOffline(u"FILES_NO_NETWORK_ERROR_RETRY")) {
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
        tray_.showCloudTrayNotification(cloudId, text(TextKey::Err_OutOfStorage_Notification));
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
        tray_.showCloudTrayNotification(cloudId, text(TextKey::Err_HardDriveFull_Notification));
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
      tray_.changeNotificationIcon(kIconOffline);
      return collectItemErrors(parsed, cloudId, outcome);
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
      return collectItemErrors(parsed, cloudId, outcome);
  }
}

bool ViewSettler::collectItemErrors(XMLParser* parsed, const std::u16string& cloudId,
                                    ViewOutcome& outcome) {
  // A message that did not parse ends the view update here.
  if (parsed == nullptr) return false;
  XMLParser& parser = *parsed;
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
        tray_.showCloudTrayNotification(cloudId, text(TextKey::Err_OutOfStorage_Notification));
        flags_.isQuotaLimitNotified.store(true);
      }
    } else if (type == u"out_of_local_disk_space" || type == u"memory_full") {
      last = true;
      if (!outcome.doNotNotify) {
        tray_.showCloudTrayNotification(cloudId, text(TextKey::Err_HardDriveFull_Notification));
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
    tray_.showCloudTrayNotification(cloudId, itemErrorSummary(count, lastComponent(lastPath)));
  }
  return true;
}

std::u16string ViewSettler::itemErrorSummary(long count, const std::u16string& fileName) const {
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
