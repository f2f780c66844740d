#include "controller/panel_features.h"

#include "controller/active_cloud_adapters.h"
#include "controller/panel_ui_adapters.h"
#include "controller/preference_page_adapters.h"
#include "host/analytics_event.h"

namespace filespanel {

PanelFeatures::PanelFeatures(HostSender& hostSender)
    : host(hostSender),
      links(hostSender),
      fileOperations(locks.recentlyChangedFiles),
      localization(hostSender),
      ui(hostSender),
      syncLinks(hostSender.hostCallbacks()),
      folderLinks(hostSender.hostCallbacks()),
      cloudPorts(hostSender, links, ui, localization, session),
      clouds(cloudPorts, hostSender.hostCallbacks()),
      preferenceStorage(hostSender, clouds, preferences, [this] { return store.get(); }),
      stateManager(syncStates, fileOperations, hostSender.hostCallbacks(),
                   [this](const std::u16string& cloudId, const FileOperationTally& operations) {
                     syncLinks.fileOperations->notifyFileOperations(cloudId, operations);
                   }),
      statusProcessor(
          syncStates, stateManager, hostSender.hostCallbacks(),
          StatusProcessorHooks{
              [this](const std::u16string& cloudId) { return preferences.syncPreference(cloudId); },
              [this] { return clouds.getActiveCloudId(ActiveCloudCheck::kAsStored); },
              [this](int32_t state, const StatusFields& status, const std::u16string& cloudId) {
                syncLinks.view->updateViewState(state, status, cloudId);
              }}),
      statusIntake(
          locks.driftwell, hostSender.hostCallbacks(), [this] { return session.isPanelActive(); },
          [this](const std::u16string& cloudId, int32_t major, int32_t minor,
                 const StatusFields& status) {
            statusProcessor.process(cloudId, major, minor, status);
          }),
      fsui(hostSender, links, [this] { return store.get(); }),
      lifecycle(hostSender, links, syncLinks, clouds, jobs, preferences),
      engine(hostSender, links, syncLinks, lifecycle, clouds, syncStates, jobs, preferences,
             statusIntake, statusProcessor),
      view(hostSender, links, ui, localization, clouds, syncStates, preferences, jobs, syncLinks,
           locks.updateQuotaString),
      session(hostSender, links, clouds, jobs, syncLinks, lifecycle, engine, view.settler(),
              view.statusBar(), ui),
      signIn(SignInTaskRunner::Collaborators{
          hostSender, links, clouds, preferences, preferenceStorage, [this] { return store.get(); },
          syncLinks, lifecycle, engine, view.sender(), view.tray(), session}),
      notifications(ContainerNotifications::Collaborators{
          hostSender, links, ui, localization, clouds, syncStates, preferences, jobs, syncLinks,
          lifecycle, view.settler(), view.tray(), view.records(), session, signIn}),
      activeCloud(clouds, cloudPorts, hostSender.hostCallbacks()),
      preferencePage(PreferencePage::Collaborators{hostSender, links, localization, clouds,
                                                   preferences, preferenceStorage, syncLinks,
                                                   lifecycle}),
      fileEvents(hostSender, clouds, fileOperations, localization.texts()),
      filesService(FilesService::Collaborators{hostSender, links, session.flags(), clouds,
                                               preferences, lifecycle, jobs}),
      errorList(ErrorList::Collaborators{hostSender, links, localization, clouds, syncStates,
                                         view.records(), view.scrim(), view.tray(), session,
                                         lifecycle, notifications}),
      folderMoves(FolderMoves::Collaborators{
          hostSender, links, localization, clouds, preferences, session, lifecycle, syncLinks,
          [this] { return store.get(); }, [this] { return folderManager.get(); }}),
      errorDialogs(ErrorDialogs::Collaborators{hostSender, localization, locks, lifecycle, clouds}),
      globalError(hostSender, ui, localization, view.tray(), signIn),
      noNetwork(hostSender, locks, jobs, lifecycle, session),
      uiRequests(UiRequests::Collaborators{hostSender,        links,         ui,
                                           localization,      clouds,        preferences,
                                           preferenceStorage, syncStates,    jobs,
                                           lifecycle,         engine,        view.sender(),
                                           view.records(),    view.tray(),   view.statusBar(),
                                           session,           notifications, activeCloud,
                                           errorDialogs,      globalError}) {
  // The ports the features declare, bound to the features above them and to the adapters.
  syncLinks.gate.bind(borrowed<PanelGate>(session));
  syncLinks.view.bind(borrowed<ViewUpdates>(view));
  syncLinks.signIn.bind(borrowed<SignInProgress>(session));
  syncLinks.records.bind(std::make_shared<StoredSyncRecords>(*this));
  syncLinks.decorations.bind(borrowed<FolderDecorations>(fsui.decorations()));
  auto folders = std::make_shared<FolderManagerAdapter>(*this);
  syncLinks.folders.bind(folders);
  session.bindFolders(folders);
  signIn.bindFolders(folders);
  folderLinks.favorites.bind(borrowed<FolderFavorites>(fsui));
  folderLinks.signOutAndQuit.bind(std::make_shared<HeldSignOutAndQuit>(session.moveHolds()));
  folderLinks.clouds.bind(std::make_shared<CloudFolderRecordsAdapter>(clouds, preferences));
  view.bindPanelState(borrowed<ViewPanelState>(session));
  auto sessionRecords = std::make_shared<SessionRecordsAdapter>(*this);
  session.bindRecords(sessionRecords);
  signIn.bindRecords(sessionRecords);
  session.bindSignInTasks(borrowed<SignInTasks>(signIn));
  syncLinks.preferences.bind(std::make_shared<StoredPreferences>(preferenceStorage));
  activeCloud.bindContext(std::make_shared<ActiveCloudContextAdapter>(session, lifecycle, links));
  activeCloud.bindNotices(
      std::make_shared<CloudSwitchNoticesAdapter>(preferenceStorage, localization, view.tray()));
  preferencePage.bindPanelState(borrowed<ViewPanelState>(session));
  preferencePage.bindSession(std::make_shared<PreferencePageSessionAdapter>(session));
  syncLinks.fileOperations.bind(borrowed<FileOperationsNotifier>(fileEvents));
  fileEvents.bindTray(std::make_shared<PresenterTray>(view.tray()));
  notifications.bindRecentFiles(std::make_shared<LedgerRecentFiles>(fileOperations));
  syncLinks.filesService.bind(borrowed<FilesServiceEvents>(filesService));
  syncLinks.dialogs.bind(borrowed<SyncErrorDialogs>(errorDialogs));
  errorDialogs.bindMoves(std::make_shared<FolderMoveStepsAdapter>(folderMoves));
  auto screens = std::make_shared<PanelScreensAdapter>(globalError, errorList);
  signIn.bindScreens(screens);
  notifications.bindScreens(screens);
  uiRequests.bindScreens(screens);
  folderLinks.reports.bind(std::make_shared<FolderMoveReportsAdapter>(folderMoves, errorDialogs));
}

AnalyticsEventSender PanelFeatures::analyticsSender() {
  return [this](const std::u16string& eventName,
                const std::map<std::u16string, std::u16string>& parameters) {
    AnalyticsEvent event;
    event.eventCode = eventName;
    event.parameters.assign(parameters.begin(), parameters.end());
    sendAnalyticsEvent(host, event);
  };
}

void PanelFeatures::connect() {
  links.connect();
  lifecycle.hostConnected();
  // A missing or garbled localization extension leaves empty texts; initialization goes on.
  localization.initLocalization();
  store = std::make_unique<FileSyncDataManager>(host.hostCallbacks()->log(), analyticsSender());
  if (!store->initDatabase()) {
    host.log(kLogError, u"FilesAppBLMessageProcessor",
             u"There is some error in initialising the database");
  }
  folderManager = std::make_unique<FolderManager>(*store, folderLinks, host.hostCallbacks()->log(),
                                                  analyticsSender());
}

}  // namespace filespanel
