/*
 * Builds the panel's object graph, closes its cycles and starts it. The constructor creates the
 * features from the bottom up, handing each one references to those already built. Its body then
 * fills the links that point the other way, from an early object to a later one, through ports,
 * bind calls and session listeners. After that, registerMessages lets the features claim their
 * messages in the table, and connect brings up the host links, the texts and the store before the
 * session checks its masked state. Both rely on the wiring, so they come after the constructor.
 */
#include "controller/panel_features.h"

#include "controller/active_cloud_adapters.h"
#include "controller/panel_ui_adapters.h"
#include "controller/preference_page_adapters.h"

namespace filespanel {

// Members are built in the order the header declares them, whatever the order of this list, so the
// two are kept the same. The order matters wherever an argument calls into another member:
// view.settler() and session.flags() need view and session already constructed, and fileOperations
// takes a lock from locks, which is absent here because it is default-constructed earlier. A plain
// reference may point ahead, as cloudPorts does with session, so long as the constructor only
// stores it. Destruction runs in reverse, from uiRequests back to links.
PanelFeatures::PanelFeatures(HostSender& hostSender)
    : host(hostSender),
      links(hostSender),
      fileOperations(locks.recentlyChangedFiles),
      localization(hostSender),
      ui(hostSender),
      syncLinks(hostSender.hostCallbacks()),
      storeAnalytics(hostSender),
      store(hostSender.hostCallbacks(), storeAnalytics),
      folderLinks(hostSender.hostCallbacks()),
      folderManager(store, folderLinks, hostSender.hostCallbacks(), storeAnalytics),
      cloudPorts(hostSender, links, ui, localization, session),
      clouds(cloudPorts, hostSender.hostCallbacks()),
      preferenceStorage(hostSender, clouds, preferences, store),
      stateManager(syncStates, fileOperations, syncLinks, hostSender.hostCallbacks()),
      statusProcessor(syncStates, stateManager, preferences, clouds, syncLinks,
                      hostSender.hostCallbacks()),
      knownClouds(clouds, jobs, hostSender.hostCallbacks()),
      statusIntake(locks.driftwell, syncLinks, knownClouds, statusProcessor,
                   hostSender.hostCallbacks()),
      fsui(hostSender, links, store),
      lifecycle(hostSender, links, syncLinks, clouds, jobs, preferences),
      engine(hostSender, links, syncLinks, lifecycle, clouds, syncStates, jobs, preferences,
             knownClouds, statusIntake, statusProcessor),
      view(hostSender, links, ui, localization, clouds, syncStates, preferences, jobs, syncLinks,
           locks.updateQuotaString),
      session(hostSender, links, clouds, jobs, syncLinks, lifecycle, engine, view.settler(),
              view.statusBar(), ui),
      signIn(SignInTaskRunner::Collaborators{hostSender, links, clouds, preferences,
                                             preferenceStorage, store, syncLinks, lifecycle, engine,
                                             view.sender(), view.tray(), session}),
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
      errorDialogSender(hostSender, localization, locks),
      folderMoves(FolderMoves::Collaborators{hostSender, links, localization, clouds, preferences,
                                             session, lifecycle, syncLinks, errorDialogSender,
                                             store, folderManager}),
      errorDialogs(ErrorDialogs::Collaborators{hostSender, errorDialogSender, lifecycle, clouds,
                                               folderMoves}),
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
  // syncLinks is handed to stateManager, lifecycle and others before view and session exist, so
  // these ports can be filled only now. A feature must therefore not use a port from its own
  // constructor.
  syncLinks.view.bind(borrowed<ViewUpdates>(view));
  syncLinks.signIn.bind(borrowed<SignInProgress>(session));
  syncLinks.records.bind(std::make_shared<StoredSyncRecords>(store));
  syncLinks.decorations.bind(borrowed<FolderDecorations>(fsui.decorations()));
  // One adapter answers two interfaces: SyncFolders for the sync features and UserFolders for
  // session and signIn. No member of the graph holds it, so once the constructor returns it lives
  // through the shares given to these binds, unlike the borrowed ports, whose targets are members.
  auto folders = std::make_shared<FolderManagerAdapter>(folderManager, store, clouds);
  syncLinks.folders.bind(folders);
  session.bindFolders(folders);
  signIn.bindFolders(folders);
  // folderManager received folderLinks at construction, ahead of fsui, session and clouds, so its
  // favorites, holds and cloud records arrive here.
  folderLinks.favorites.bind(borrowed<FolderFavorites>(fsui));
  // The adapter works on the session's own holds object rather than a separate one, so a pause by
  // the folder manager is counted with the session's other holds.
  folderLinks.signOutAndQuit.bind(std::make_shared<HeldSignOutAndQuit>(session.moveHolds()));
  folderLinks.clouds.bind(std::make_shared<CloudFolderRecordsAdapter>(clouds, preferences));
  view.bindPanelState(borrowed<ViewPanelState>(session));
  // The features that keep records reset them at the session's turns, reached in this order:
  // the sync records before the view's, the UI's and the dialogs'.
  session.addListener(syncStates);
  session.addListener(preferences);
  session.addListener(fileOperations);
  session.addListener(clouds);
  session.addListener(statusIntake);
  session.addListener(jobs);
  session.addListener(view.records());
  session.addListener(ui);
  session.addListener(errorDialogs);
  session.addListener(globalError);
  session.addListener(noNetwork);
  // Last, so the store closes only after every other feature has let go of the session.
  session.addListener(store);
  // This closes a cycle: signIn is constructed with a reference to session, and session gets
  // signIn back through this port.
  session.bindSignInTasks(borrowed<SignInTasks>(signIn));
  syncLinks.preferences.bind(std::make_shared<StoredPreferences>(preferenceStorage));
  // activeCloud is built from the cloud objects and the host callbacks alone. What it needs from
  // session, lifecycle and links goes through this adapter, and its notices through the next one.
  activeCloud.bindContext(std::make_shared<ActiveCloudContextAdapter>(session, lifecycle, links));
  activeCloud.bindNotices(
      std::make_shared<CloudSwitchNoticesAdapter>(preferenceStorage, localization, view.tray()));
  preferencePage.bindPanelState(borrowed<ViewPanelState>(session));
  preferencePage.bindSession(std::make_shared<PreferencePageSessionAdapter>(session));
  // fileEvents is built long after syncLinks, so the sync features reach it through this port.
  syncLinks.fileOperations.bind(borrowed<FileOperationsNotifier>(fileEvents));
  fileEvents.bindTray(std::make_shared<PresenterTray>(view.tray()));
  notifications.bindRecentFiles(std::make_shared<LedgerRecentFiles>(fileOperations));
  syncLinks.filesService.bind(borrowed<FilesServiceEvents>(filesService));
  syncLinks.dialogs.bind(borrowed<SyncErrorDialogs>(errorDialogs));
  // The screens are built after signIn and notifications, and globalError itself takes signIn, so
  // neither could receive them at construction. uiRequests already has globalError but not
  // errorList, which it reaches through this same adapter.
  auto screens = std::make_shared<PanelScreensAdapter>(globalError, errorList);
  signIn.bindScreens(screens);
  notifications.bindScreens(screens);
  uiRequests.bindScreens(screens);
  // folderMoves is constructed with folderManager, and the manager reports back to it through this
  // port, which completes that cycle.
  folderLinks.reports.bind(borrowed<FolderMoveReports>(folderMoves));
}

// Each feature adds its own entries to the table. Members not called here, such as signIn, view
// and statusIntake, register nothing by this route and are driven by other features. A feature
// that gains its first message needs a call in this list, or its messages stay out of the table.
void PanelFeatures::registerMessages(HandlerTable& table) {
  // A message joins the table when the feature that handles it is built; until then the host
  // gets the "not defined" answer.
  session.registerMessages(table);
  lifecycle.registerMessages(table);
  engine.registerMessages(table);
  fsui.registerMessages(table);
  notifications.registerMessages(table);
  activeCloud.registerMessages(table);
  preferencePage.registerMessages(table);
  fileEvents.registerMessages(table);
  filesService.registerMessages(table);
  errorList.registerMessages(table);
  folderMoves.registerMessages(table);
  errorDialogs.registerMessages(table);
  globalError.registerMessages(table);
  noNetwork.registerMessages(table);
  uiRequests.registerMessages(table);
}

void PanelFeatures::connect() {
  links.connect();
  // A missing or garbled localization extension leaves empty texts; initialization goes on.
  localization.initLocalization();
  // A store that cannot be opened does not stop initialization: the failure is logged, and since
  // connect returns nothing, the caller is not told.
  if (!store.initDatabase()) {
    host.log(kLogError, u"FilesAppBLMessageProcessor",
             u"There is some error in initialising the database");
  }
  // Runs last and whether or not the store opened, so the masked state is settled even without
  // local records.
  session.checkIsFilesPanelMaskedFromServiceConfig();
}

}  // namespace filespanel
