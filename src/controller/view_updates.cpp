// The view of a cloud: UpdateViewState settles the cloud's view state and drives what the user
// sees outside the panel (status bar, notification icon, error pin, tray notifications, the
// no-network scrim, the proxy and folder dialogs); UpdateView sends the panel UI the active
// cloud's view when what the UI shows has changed.
#include <algorithm>
#include <optional>
#include <sstream>

#include "controller/files_panel_bl_message_processor.h"
#include "controller/html_escape.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "localization/text_format.h"
#include "sync/sync_folder_path.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
constexpr const char16_t* kDriftwellTag = u"FilesAppUIDriftwellMessageProcessor";

// Icon types of the container's notification icon.
enum Icon : int {
  kIconSync = 0,
  kIconSyncError = 1,
  kIconSyncPaused = 3,
  kIconOffline = 4,
  kIconNormal = 5
};
// Image and action types of the status bar.
enum : int { kImageNone = 0, kImageSpinner = 1 };
enum : int { kActionNone = 0, kActionPause = 1, kActionResume = 2 };
constexpr int kTrayIconError = 2;
constexpr int kAlertHideNoNetwork = 2;
constexpr int kAlertNoNetwork = 3;

// The last path component, as the item-error summary names the one failing file.
std::u16string lastComponent(const std::u16string& path) { return splitSyncFolderPath(path).name; }

// What the tray notifications of a cloud carry as their click context.
std::u16string cloudContext(const std::u16string& cloudId) {
  PayloadBuilder context(u"clickAction");
  context.add(u"cloudId", cloudId);
  return context.finish();
}

// Builds the item-error record for a limit that hits the whole cloud, in the form of an error
// element with attributes. It ends up in the same per-cloud list as the elements runItemErrorSteps
// takes from a status message. isFileLocal is text, not a bool: "false" is passed for full cloud
// storage and "true" for a full hard drive. An empty linkText is passed where there is no link to
// offer.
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

// The percentage as a wide stream writes a double by default: six significant digits, no
// trailing zeros.
std::u16string defaultNumberText(double value) {
  // For example 33.333333 gives "33.3333" and 50.0 gives "50". Copying char by char into UTF-16 is
  // enough here because the number's characters are plain ASCII.
  std::ostringstream stream;
  stream << value;
  const std::string text = stream.str();
  return std::u16string(text.begin(), text.end());
}

}  // namespace

// The single gate for the tray notifications sent from here: the user's preference is checked on
// each call, and a missing sender drops the record silently. Callers that set a "notified" flag
// afterwards do so whether or not anything was shown.
void FilesPanelBLMessageProcessor::showPanelTrayNotification(TrayNotificationData record) {
  if (!preferences_.showTrayNotifications.load()) {
    log(kLogTrace, kDriftwellTag, u"Not showing notification as off from preferences");
    return;
  }
  if (trayNotificationSender_) trayNotificationSender_->showTrayNotification(std::move(record));
}

void FilesPanelBLMessageProcessor::showCloudTrayNotification(const std::u16string& cloudId,
                                                             const std::u16string& message) {
  TrayNotificationData record;
  record.iconType = kTrayIconError;
  record.message = message;
  record.onActionMessage = u"TrayNotificationclicked";
  record.context = cloudContext(cloudId);
  showPanelTrayNotification(std::move(record));
}

// Does nothing while there is no container client; the icon is not remembered for later.
void FilesPanelBLMessageProcessor::changeNotificationIcon(int iconType) {
  if (ContainerClient* container = containerClient()) {
    NotificationIconData icon;
    icon.iconType = iconType;
    container->changeNotificationIcon(icon);
  }
}

// A hidden bar is no longer the syncing bar, so the next syncing status shows it again.
void FilesPanelBLMessageProcessor::hideStatusBar() {
  flags_.isStatusBarShown.store(false);
  if (ContainerClient* container = containerClient()) container->hideStatusBar();
}

void FilesPanelBLMessageProcessor::showStatusBar(int imageType, int actionType,
                                                 const std::u16string& message,
                                                 const std::u16string& onActionMessage) {
  ContainerClient* container = containerClient();
  if (container == nullptr) return;
  StatusBar bar;
  bar.imageType = imageType;
  bar.actionType = actionType;
  bar.message = message;
  bar.onActionMessage = onActionMessage;
  // The receiver tells the container which applet instance gets the bar's action message, so it is
  // filled in only when there is one. The migrating bar passes an empty message and so has no
  // receiver.
  if (!onActionMessage.empty()) bar.receiver = {kPanelAppletId, u"1.0", appletInstanceId()};
  container->showStatusBar(std::move(bar));
}

// Recomputes the percentage and quota texts from the stored sizes and writes them back to the
// cloud's record. The check is on the active cloud, not on cloudId: unless the public cloud is
// active, it returns false and leaves the texts as they are.
bool FilesPanelBLMessageProcessor::updateQuotaString(const std::u16string& cloudId) {
  // 1. The active cloud is looked up before the lock: the lookup may ask the host.
  if (cloudModel_->getActiveCloudId(false) != kPublicCloudIdentifier) return false;
  bool warn = false;
  {
    // Only the building of the texts is exclusive; the notification goes out after the lock.
    NamedLockHolder lock(locks_.updateQuotaString);
    const LocalizedTextTable& table = localization_.texts();
    // 2.-3.
    std::u16string percentageText = text(TextKey::PercentageText);
    std::u16string quotaText = text(TextKey::QuotaText);
    const CloudSyncState state = syncStates_.get(cloudId);
    const double p = quotaPercentage(state);
    // 4.
    if (p >= 95 && p < 100) {
      // exchange() returns the previous value, so the warning goes out once on entering the range
      // from 95 up to, but not including, 100. At 96 percent the first call warns and a second at
      // 97 does not. Dropping to 94 or reaching 100 clears the flag, and the next value in the
      // range warns again.
      warn = !flags_.isStorageLimitWarningShown.exchange(true);
    } else {
      flags_.isStorageLimitWarningShown.store(false);
    }
    // 5.-6.
    ReplaceAll(percentageText, u"@#<percentage>@#", formatDecimal(table, p));
    ReplaceAll(quotaText, u"@#<usedSpace>@#", formatSize(table, state.usedSpace));
    ReplaceAll(quotaText, u"@#<totalSpace>@#", formatSize(table, state.totalSpace));
    // The texts are moved into the record, so neither may be read after this call.
    syncStates_.update(cloudId, [&](CloudSyncState& record) {
      record.percentageText = std::move(percentageText);
      record.quotaText = std::move(quotaText);
    });
  }
  if (warn) {
    TrayNotificationData record;
    record.message = text(TextKey::Err_AboutToReachStorageLimit_Notification);
    showPanelTrayNotification(std::move(record));
  }
  return true;
}

// True means that the core did not report being online and the no-network alert was requested.
// False has two meanings: the panel is not active, in which case no flag is touched, or the core
// is online, in which case the scrim flag is cleared. Any reply other than exactly "true", an
// empty one included, counts as offline.
bool FilesPanelBLMessageProcessor::checkNetwork() {
  if (!isPanelActive()) return false;
  if (sendToCore(u"IsOnline", u"<valid/>") == u"true") {
    flags_.isNoNetworkScrimShown.store(false);
    return false;
  }
  flags_.isNoNetworkScrimShown.store(true);
  if (ContainerClient* container = containerClient()) {
    AlertData alert;
    alert.visibilityState = kAlertNoNetwork;
    alert.showIcon = true;
    alert.iconType = 0;
    alert.isModal = true;
    alert.onActionMessage = u"FILES_NO_NETWORK_ERROR_RETRY";
    container->showAlert(std::move(alert));
  }
  changeNotificationIcon(kIconOffline);
  return true;
}

// Runs in a fixed order: settle the stored view state, re-arm the one-time notifications, carry
// out the steps of that state, then apply the collected pin, icon and view update. The state steps
// only fill in ViewStepResult for that last part, though some also act on the status bar and
// dialogs directly. An empty requestedCloudId means the active cloud. Returns false only when the
// error steps meet a message that does not parse.
bool FilesPanelBLMessageProcessor::updateViewState(int32_t d, const std::u16string& message,
                                                   const std::u16string& requestedCloudId) {
  // 1.-2.
  log(kLogInfo, kTag, u"Inside UpdateViewState: Current driftwellState = %s",
      driftwellStateName(d));
  const std::u16string activeCloudId = cloudModel_->getActiveCloudId(false);
  const std::u16string cloudId = requestedCloudId.empty() ? activeCloudId : requestedCloudId;
  // 3.
  std::u16string doNotNotify;
  {
    XMLParser parser;
    // A message that does not parse is no error at this point: doNotNotify stays empty, which
    // permits notifications.
    if (parser.initWithXMLString(message)) {
      parser.stringValueForXQuery(u"//message/doNotNotify", doNotNotify);
    }
  }
  // 4. The first override that applies wins.
  const std::u16string preference = preferences_.syncPreference(cloudId);
  const auto [currentCount, incomingCount] = cloudModel_->cloudCounts();
  const bool publicUsable = isPublicCloudUsable();
  bool noCloudUsable;
  if (flags_.isTYEPEnabled.load()) {
    // Incoming clouds and a usable public cloud count as much as current ones. With no current and
    // no incoming clouds but a usable public one, the second sum is 0 + 1 = 1, so a cloud is
    // usable and the view is not disabled.
    noCloudUsable = currentCount == 0 && incomingCount + (publicUsable ? 1 : 0) == 0;
  } else {
    noCloudUsable = !flags_.isFilesPanelEnabled.load();
  }
  const bool pending = jobs_.isPending(cloudId);
  const auto override = [&](uint32_t current) -> std::optional<uint32_t> {
    // The order is the rule: a masked panel or the lack of a usable cloud beats the user's
    // preference, and the preference beats a pending job. A paused cloud with a pending job
    // therefore shows as paused, and as disabled once the panel is masked.
    if (flags_.isPanelMasked.load() || noCloudUsable) return FA_STATE_DISABLED;
    if (preference != kJobOn) {
      return preference == kJobPaused ? FA_STATE_SYNC_PAUSED : FA_STATE_SYNC_OFF;
    }
    // While a job is pending with sync switched on, a cloud that was paused shows as resuming, and
    // stays resuming on later updates because that state is accepted too. From any other state,
    // such as syncing, it becomes undefined until the job is no longer pending.
    if (pending) {
      return (current == FA_STATE_SYNC_PAUSED || current == FA_STATE_RESUMING) ? FA_STATE_RESUMING
                                                                               : FA_STATE_UNDEFINED;
    }
    return std::nullopt;
  };
  bool overridden = false;
  // Reading the current state and replacing it happen in one update call, since the pending rule
  // depends on the old value. Without an override the stored state is kept, and the switch below
  // works on the value returned here.
  const uint32_t viewState = syncStates_.update(cloudId, [&](CloudSyncState& state) {
    if (std::optional<uint32_t> next = override(state.viewState)) {
      state.viewState = *next;
      overridden = true;
    }
    return state.viewState;
  });
  if (overridden) {
    log(kLogFine, kTag, u"Inside UpdateViewState: changing Current viewState = %s",
        viewStateName(viewState));
  }
  // 5.
  if (d != DriftwellStateQuotaLimited) flags_.isQuotaLimitNotified.store(false);
  // Clearing the flags on leaving a limit state allows one notification per stay in it. Two
  // quota-limited updates in a row notify once; with a different state between them, the second
  // notifies again.
  if (d != DriftwellStateLocalSpaceLimited) flags_.isLocalSpaceLimitNotified.store(false);
  // 6.
  log(kLogFine, kTag, u"Inside UpdateViewState: Current viewState = %s", viewStateName(viewState));
  // 7.
  ViewStepResult steps;
  // 8.
  const auto setStatusText = [&](TextKey key) {
    std::u16string status = text(key);
    syncStates_.update(cloudId, [&](CloudSyncState& state) { state.statusText = status; });
  };
  switch (viewState) {
    // The quota texts and status text are refreshed first, then the case falls through to share
    // the hidden bar and normal icon with the idle states.
    case FA_STATE_SYNCED:
      updateQuotaString(cloudId);
      setStatusText(TextKey::SyncedStatusText);
      [[fallthrough]];
    case FA_STATE_UNDEFINED:
    case FA_STATE_NOT_SYNCED:
    case FA_STATE_SYNC_OFF:
    case FA_STATE_DISABLED:
      hideStatusBar();
      flags_.isStatusBarShown.store(false);
      steps.icon = kIconNormal;
      break;
    case FA_STATE_SYNC_PAUSED:
      if (isPanelActive()) {
        updateQuotaString(cloudId);
        setStatusText(TextKey::PausedStatusText);
        showStatusBar(kImageNone, kActionResume, text(TextKey::StatusBarSyncPaused),
                      u"StatusBarResumeSync");
        // The flag stands for the syncing bar, not for just any bar. Clearing it while the paused
        // bar is up lets the next syncing update replace that bar with the spinner.
        flags_.isStatusBarShown.store(false);
        steps.icon = kIconSyncPaused;
      }
      break;
    case FA_STATE_SYNCING:
      updateQuotaString(cloudId);
      setStatusText(TextKey::SyncingStatusText);
      steps.icon = kIconSync;
      // The bar is requested once and then left alone while the flag stays set, so repeated
      // syncing updates do not show it again. With an inactive panel nothing is shown and the flag
      // stays clear, so a later update can still show it. Driftwell states other than syncing,
      // analyzing and stopped hide the bar instead.
      if (!flags_.isStatusBarShown.load()) {
        const bool moving = d == DriftwellStateSyncing || d == DriftwellStateAnalyzing ||
                            d == DriftwellStateStopped;
        if (moving && isPanelActive()) {
          showStatusBar(kImageSpinner, kActionPause, text(TextKey::SyncingStatusText),
                        u"StatusBarPauseSync");
          flags_.isStatusBarShown.store(true);
        } else if (!moving) {
          hideStatusBar();
        }
      }
      // Takes down the alert that checkNetwork raises. It is sent on every syncing update, whether
      // or not an alert is up.
      if (ContainerClient* container = containerClient()) {
        AlertData alert;
        alert.visibilityState = kAlertHideNoNetwork;
        alert.onActionMessage = u"NoInternetScrimClick";
        container->showAlert(std::move(alert));
      }
      break;
    case FA_STATE_MIGRATING: {
      std::u16string info1 = text(TextKey::MigratingInfoText1);
      std::u16string info2 = text(TextKey::MigratingInfoText2);
      std::u16string status = text(TextKey::MigratingStatusText);
      // The percentage and quota fields are borrowed for the two migration texts, so
      // updateQuotaString must not run for this state: it would overwrite them.
      syncStates_.update(cloudId, [&](CloudSyncState& state) {
        state.percentageText = info1;
        state.quotaText = info2;
        state.statusText = status;
      });
      steps.icon = kIconSync;
      if (isPanelActive()) showStatusBar(kImageSpinner, kActionNone, status, u"");
      break;
    }
    case FA_STATE_RESUMING:
      setStatusText(TextKey::ResumingText);
      break;
    case FA_STATE_SYNC_ERROR:
      // 9.-10.
      if (!runErrorSteps(d, message, cloudId, doNotNotify, steps)) return false;
      break;
    default:
      break;
  }
  // 11.
  if (isPanelActive()) {
    // An inactive panel must not touch the pin or icon. When the offline branch has marked the
    // scrim as its own, the icon is skipped too, so that the offline icon set by checkNetwork is
    // not replaced.
    setErrorPin(steps.pin);
    if (!steps.scrimShownHere) changeNotificationIcon(steps.icon);
  }
  // The UI shows one cloud, so an update for any other cloud changes only its stored record.
  if (flags_.isPanelVisible.load() && steps.sendView && cloudId == activeCloudId) {
    updateView(cloudId);
  }
  return true;
}

// Carries out the part of the update that depends on the kind of error. doNotNotify and steps are
// passed by reference because the item errors can silence later notifications and hold back the
// view.
bool FilesPanelBLMessageProcessor::runErrorSteps(int32_t d, const std::u16string& message,
                                                 const std::u16string& cloudId,
                                                 std::u16string& doNotNotify,
                                                 ViewStepResult& steps) {
  // 9.1
  updateQuotaString(cloudId);
  hideStatusBar();
  // The list is emptied before this update's errors are appended; otherwise each error update
  // would add its items to those of the one before.
  viewRecords_.emptyItemErrors(cloudId);
  std::u16string errorStatus = text(TextKey::SyncErrorStatusText);
  syncStates_.update(cloudId, [&](CloudSyncState& state) { state.statusText = errorStatus; });
  // 9.2
  if (d == DriftwellStateOffline) {
    // Offline handling needs an active panel. A message marked doNotNotify ends here without
    // asking the core about the network, and holds back the view update.
    if (!isPanelActive()) return true;
    flags_.isNoNetworkScrimShown.store(true);
    steps.scrimShownHere = true;
    if (doNotNotify == u"true") {
      steps.sendView = false;
      return true;
    }
    // False here means that the core says it is online after all, or that the panel has just
    // become inactive. Either way the reported offline state is not passed on to the view.
    if (!checkNetwork()) {
      steps.sendView = false;
      return true;
    }
    log(kLogFine, kTag, u"Inside UpdateViewState: Showing no network internet scrim");
  }
  // 9.3
  flags_.isStatusBarShown.store(false);
  const std::u16string windowVisible =
      sendToApplet(kContainerAppletId, appletVersion(), u"IsWindowVisible", u"");
  // The pin and error icon are for a user who is not looking at the panel. Only the exact reply
  // "false" counts as a hidden window; an empty reply is treated as visible.
  if (!flags_.isPanelVisible.load() || windowVisible == u"false") {
    steps.pin = true;
    steps.icon = kIconSyncError;
  }
  // 9.4
  const auto folderParts = [&] {
    // Wrapped in a lambda so that the preference is read and split only in the two cases that need
    // the folder's name and location.
    return splitSyncFolderPath(preferences_.cloudPreference(cloudId).folderLocation);
  };
  switch (d) {
    case DriftwellStateQuotaLimited: {
      std::u16string outOfStorage = text(TextKey::OutOfStorageStatusText);
      syncStates_.update(cloudId, [&](CloudSyncState& state) { state.statusText = outOfStorage; });
      // The flag and doNotNotify hold back only the tray notification. The item error below is
      // appended each time, because the list was emptied at the start of this update.
      if (!flags_.isQuotaLimitNotified.load() && doNotNotify != u"true") {
        showCloudTrayNotification(cloudId, text(TextKey::Err_OutOfStorage_Notification));
        flags_.isQuotaLimitNotified.store(true);
      }
      viewRecords_.appendItemError(
          cloudId,
          itemError(text(TextKey::Err_OutOfStorage), text(TextKey::Err_OutOfStorage_Resolution),
                    text(TextKey::Err_OutOfStorage_Link), u"false", cloudId));
      return true;
    }
    case DriftwellStateLocalSpaceLimited:
      if (!flags_.isLocalSpaceLimitNotified.load() && doNotNotify != u"true") {
        showCloudTrayNotification(cloudId, text(TextKey::Err_HardDriveFull_Notification));
        flags_.isLocalSpaceLimitNotified.store(true);
      }
      viewRecords_.appendItemError(
          cloudId, itemError(text(TextKey::Err_HardDriveFull),
                             text(TextKey::Err_HardDriveFull_Resolution), u"", u"true", cloudId));
      return true;
    case DriftwellStateProxyAuthError:
      if (ContainerClient* container = containerClient()) container->showProxyDialog();
      return true;
    case DriftwellStateLocalFolderMissing: {
      const SyncFolderPathParts parts = folderParts();
      if (!parts.location.empty()) {
        log(kLogTrace, kTag,
            u"Showing LocalFolderMissingDialog due to DriftwellState LocalFolderMissing");
      }
      syncLinkPorts()->showFolderMissingDialog(cloudId, u"LocalFolderMissing", parts.name,
                                               parts.location);
      return true;
    }
    case DriftwellStateLocalFolderInaccessible: {
      const SyncFolderPathParts parts = folderParts();
      if (!parts.location.empty()) {
        log(kLogTrace, kTag,
            u"Showing FolderCreationFailedDialog due to DriftwellState LocalFolderInaccessible");
      }
      syncLinkPorts()->showFolderCreationFailedDialog(cloudId, u"AccessDeniedFailure", parts.name,
                                                      parts.location);
      return true;
    }
    case DriftwellStateAuthError:
      changeNotificationIcon(kIconOffline);
      return runItemErrorSteps(message, cloudId, doNotNotify, steps);
    // These errors need nothing beyond the generic error status, pin and icon, so their item
    // errors are not read from the message.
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
      return runItemErrorSteps(message, cloudId, doNotNotify, steps);
  }
}

// Copies the error elements of the status message into the cloud's item errors, then sends one
// summary notification unless notifications are off. A message that parses but holds no error
// elements still returns true.
bool FilesPanelBLMessageProcessor::runItemErrorSteps(const std::u16string& message,
                                                     const std::u16string& cloudId,
                                                     std::u16string& doNotNotify,
                                                     ViewStepResult& steps) {
  // 10.1 A message that does not parse ends the view update here.
  XMLParser parser;
  if (!parser.initWithXMLString(message)) return false;
  long count = 0;
  XMLNodeList nodes = parser.getNodeListForXQuery(u"//message/errors/error", count);
  if (count > 0) {
    log(kLogInfo, kTag, u"Recieved '%d' item errors in sync status from Driftwell.",
        static_cast<int>(count));
  }
  // 10.2
  std::u16string lastPath;
  // Limits how many items are kept for the panel. The summary further down uses the full count, so
  // items beyond the limit still make it the text for many errors.
  const long limit = std::min<long>(count, static_cast<long>(kMaxItemErrors));
  for (long i = 0; i < limit; ++i) {
    XMLNode node = parser.getNodeAtIndexFromNodeList(nodes, i);
    // Added to the node itself so that the markup stored below carries the cloud id, as the
    // records built by itemError do.
    parser.addAttributeToNode(node, u"cloudId", cloudId);
    XMLTextMap attributes = parser.getAttrsMapOfNode(node);
    const std::u16string type = attributes[u"type"];
    const std::u16string code = attributes[u"code"];
    lastPath = attributes[u"path"];
    // A transient local error ends the loop before it is stored. It also silences the summary and
    // holds back the view update, while items appended before it stay in the list.
    if (type == u"local_err" && code == u"transient_error") {
      doNotNotify = u"true";
      steps.sendView = false;
      break;
    }
    bool last = false;
    if (type == u"disk_full" && code == u"none") {
      // A full cloud or a full disk affects every file, so the loop stops after storing this item.
      // The forceOpenWeb attribute has to be added before getXMLStringOfNode, or the stored markup
      // would lack it.
      last = true;
      parser.addAttributeToNode(node, u"forceOpenWeb", u"true");
      std::u16string outOfStorage = text(TextKey::OutOfStorageStatusText);
      syncStates_.update(cloudId, [&](CloudSyncState& state) { state.statusText = outOfStorage; });
      if (doNotNotify != u"true") {
        showCloudTrayNotification(cloudId, text(TextKey::Err_OutOfStorage_Notification));
        flags_.isQuotaLimitNotified.store(true);
      }
    } else if (type == u"out_of_local_disk_space" || type == u"memory_full") {
      last = true;
      if (doNotNotify != u"true") {
        showCloudTrayNotification(cloudId, text(TextKey::Err_HardDriveFull_Notification));
        flags_.isLocalSpaceLimitNotified.store(true);
      }
    }
    std::u16string markup;
    if (parser.getXMLStringOfNode(node, markup)) {
      viewRecords_.appendItemError(cloudId, std::move(markup));
    }
    if (last) break;
  }
  // 10.3
  if (doNotNotify != u"true") {
    std::u16string summary;
    // With a single error, lastPath is that item's path, so "#" in the text is replaced by its
    // file name, for example report.txt.
    if (count == 1) {
      summary = text(TextKey::ErrorString_One);
      ReplaceAll(summary, u"#", lastComponent(lastPath));
    } else {
      summary = text(TextKey::ErrorString_Many);
    }
    showCloudTrayNotification(cloudId, summary);
  }
  return true;
}

// Sends the UI one UPDATE_VIEW message, and only when the state or the sizes differ from those
// last recorded as sent for this cloud. It needs a signed-in user and an initialized UI; before
// that it returns without recording anything, so the first call afterwards is not mistaken for a
// repeat.
void FilesPanelBLMessageProcessor::updateView(const std::u16string& requestedCloudId) {
  // 1.
  if (!flags_.isSignedIn.load()) {
    log(kLogFine, kTag, u"Inside UpdateView: User is not yet signed in to show any view");
    return;
  }
  const std::u16string activeCloudId = cloudModel_->getActiveCloudId(false);
  const std::u16string cloudId = requestedCloudId.empty() ? activeCloudId : requestedCloudId;
  if (!flags_.isUIInitialized.load()) {
    log(kLogFine, kTag, u"Inside UpdateView: UI is not initialized");
    return;
  }
  // 2.
  const LastViewSent last = viewRecords_.lastSent(cloudId);
  log(kLogFine, kTag, u"Inside UpdateView: lastViewStateSentToUI : %s",
      viewStateName(last.viewState));
  // 3.
  CloudSyncState state = syncStates_.get(cloudId);
  constexpr uint32_t kShowsQuota = FA_STATE_SYNCED | FA_STATE_SYNCING | FA_STATE_SYNC_PAUSED |
                                   FA_STATE_SYNC_ERROR | FA_STATE_MIGRATING;
  // The states are combined as bits, so one mask test tells whether the last state shows quota
  // figures. For an unchanged state without figures, such as sync off, nothing is sent. For an
  // unchanged synced state, a change in used or total space is enough to send again.
  if (state.viewState == last.viewState) {
    if ((last.viewState & kShowsQuota) == 0) {
      log(kLogFine, kTag, u"Inside UpdateView: no change in Last Display State");
      return;
    }
    if (state.usedSpace == last.usedSpace && state.totalSpace == last.totalSpace) {
      log(kLogFine, kTag, u"Inside UpdateView: no change in used space and space");
      return;
    }
  }
  // 4.
  viewRecords_.setLastSent(cloudId, {state.viewState, state.totalSpace, state.usedSpace});
  // 5.
  PayloadBuilder data(u"data");
  XMLNode view = data.add(u"viewUpdate", u"");
  // The states that show figures or a not-synced cloud are held back without an active cloud.
  // Undefined, sync off and disabled do not depend on one.
  const bool hasActiveCloud = !activeCloudId.empty();
  switch (state.viewState) {
    case FA_STATE_UNDEFINED:
      if (flags_.isPanelFrozen.load()) return;
      data.add(view, u"currentViewState", viewStateName(state.viewState));
      break;
    case FA_STATE_NOT_SYNCED:
      if (!hasActiveCloud) {
        log(kLogInfo, kTag, u"Inside UpdateView: No Active Cloud Available");
        return;
      }
      data.add(view, u"currentViewState", viewStateName(state.viewState));
      break;
    case FA_STATE_SYNCED:
    case FA_STATE_SYNCING:
    case FA_STATE_SYNC_PAUSED:
    case FA_STATE_SYNC_ERROR:
    case FA_STATE_MIGRATING:
    case FA_STATE_RESUMING: {
      if (!hasActiveCloud) {
        log(kLogFine, kTag, u"Inside UpdateView: Waiting for Quota response from DRFW");
        log(kLogFine, kTag, u"Inside UpdateView: Current ActiveCloud = %s", activeCloudId);
        log(kLogFine, kTag,
            u"Inside UpdateView: displayData.usedSpace  = %d and  displayData.totalSpace = %d",
            static_cast<int>(state.usedSpace), static_cast<int>(state.totalSpace));
        return;
      }
      // Paused and error states get their text again here, in case the stored one dates from an
      // earlier state. The out-of-storage text is kept, since it is more precise than the general
      // error text. The result is also written back, so that the record matches what the UI
      // receives.
      if (state.viewState == FA_STATE_SYNC_PAUSED) {
        state.statusText = text(TextKey::PausedStatusText);
      } else if (state.viewState == FA_STATE_SYNC_ERROR &&
                 state.statusText != text(TextKey::OutOfStorageStatusText)) {
        state.statusText = text(TextKey::SyncErrorStatusText);
      }
      syncStates_.update(cloudId,
                         [&](CloudSyncState& record) { record.statusText = state.statusText; });
      // The bare number is sent beside the localized percentageText. It needs no escaping, unlike
      // the texts that follow.
      data.add(view, u"percentage", defaultNumberText(quotaPercentage(state)));
      data.add(view, u"percentageText", htmlEscape(state.percentageText));
      data.add(view, u"quotaText", htmlEscape(state.quotaText));
      data.add(view, u"statusText", htmlEscape(state.statusText));
      data.add(view, u"totalSpaceText",
               htmlEscape(formatSize(localization_.texts(), state.totalSpace)));
      // A total of 0 on the public cloud is flagged so that the UI can tell it from a real size.
      if (activeCloudId == kPublicCloudIdentifier && state.totalSpace == 0) {
        data.add(view, u"totalSpaceUnApplicable", u"true");
      }
      data.add(view, u"currentViewState", viewStateName(state.viewState));
      break;
    }
    case FA_STATE_SYNC_OFF:
    case FA_STATE_DISABLED:
      data.add(view, u"currentViewState", viewStateName(state.viewState));
      break;
    default:
      break;
  }
  // 6.
  const std::u16string xml = data.finish();
  log(kLogInfo, kTag, u"Inside UpdateView: Sending updateView xml to ui :  %s", xml);
  sendToAppletFlagged(u"FilesPanel_UI", u"1.0", u"UPDATE_VIEW", xml);
}

}  // namespace filespanel
