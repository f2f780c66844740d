#include "controller/panel_features.h"

#include "host/analytics_event.h"

namespace filespanel {

PanelFeatures::PanelFeatures(HostSender& hostSender)
    : host(hostSender),
      links(hostSender),
      fileOperations(locks.recentlyChangedFiles),
      localization(hostSender),
      ui(hostSender),
      syncLinks(hostSender.hostCallbacks()),
      cloudPorts(hostSender, links, ui, localization, session),
      clouds(cloudPorts, hostSender.hostCallbacks()),
      preferenceStorage(hostSender, clouds, preferences, [this] { return store.get(); }),
      stateManager(
          syncStates, fileOperations, hostSender.hostCallbacks(),
          [this](const std::u16string& cloudId, const std::vector<FileOperation>& operations) {
            syncLinks.fileOperations->notifyFileOperations(cloudId, operations);
          }),
      statusProcessor(
          syncStates, stateManager, hostSender.hostCallbacks(),
          StatusProcessorHooks{
              [this](const std::u16string& cloudId) { return preferences.syncPreference(cloudId); },
              [this] { return clouds.getActiveCloudId(ActiveCloudCheck::kAsStored); },
              [this](int32_t state, const StatusFields& status, const std::u16string& cloudId) {
                syncLinks.view->updateViewStateFromStatus(state, status, cloudId);
              }}),
      statusIntake(
          locks.driftwell, hostSender.hostCallbacks(), [this] { return session.isPanelActive(); },
          [this](const std::u16string& cloudId, int32_t major, int32_t minor,
                 const StatusFields& status) {
            statusProcessor.process(cloudId, major, minor, status);
          }),
      lifecycle(hostSender, links, syncLinks, clouds, jobs, preferences),
      engine(hostSender, links, syncLinks, lifecycle, clouds, syncStates, jobs, preferences,
             statusIntake, statusProcessor),
      view(hostSender, links, ui, localization, clouds, syncStates, preferences, jobs, syncLinks,
           locks.updateQuotaString),
      session(hostSender, clouds, jobs, syncLinks, lifecycle, engine, view, ui),
      signIn(SignInTaskRunner::Parts{hostSender, links, clouds, preferences, preferenceStorage,
                                     [this] { return store.get(); }, syncLinks, lifecycle, engine,
                                     view, session}),
      notifications(ContainerNotifications::Parts{hostSender, links, ui, localization, clouds,
                                                  syncStates, preferences, jobs, syncLinks,
                                                  lifecycle, view, session, signIn}) {
  // The ports the features declare, bound to the features above them and to the adapters.
  syncLinks.gate.bind(borrowed<PanelGate>(session));
  syncLinks.view.bind(borrowed<ViewUpdates>(view));
  syncLinks.signIn.bind(borrowed<SignInProgress>(session));
  syncLinks.records.bind(std::make_shared<StoredSyncRecords>(*this));
  view.bindPanelState(borrowed<ViewPanelState>(session));
  auto sessionRecords = std::make_shared<SessionRecordsAdapter>(*this);
  session.bindRecords(sessionRecords);
  signIn.bindRecords(sessionRecords);
  session.bindSignInTasks(borrowed<SignInTasks>(signIn));
  syncLinks.preferences.bind(std::make_shared<StoredPreferences>(preferenceStorage));
  // The folder manager, favorites and folder icons, the sync error dialogs and the panel's
  // screens, the files service, the file-operation notifications and the recent-file lists keep
  // their unbound defaults until their subsystems are built.
}

void PanelFeatures::connect() {
  links.connect();
  lifecycle.hostConnected();
  // A missing or garbled localization extension leaves empty texts; initialization goes on.
  localization.initLocalization();
  store = std::make_unique<FileSyncDataManager>(
      host.hostCallbacks()->log(),
      [this](const std::u16string& eventName,
             const std::map<std::u16string, std::u16string>& parameters) {
        AnalyticsEvent event;
        event.eventCode = eventName;
        event.parameters.assign(parameters.begin(), parameters.end());
        sendAnalyticsEvent(host, event);
      });
  if (!store->initDatabase()) {
    host.log(kLogError, u"FilesAppBLMessageProcessor",
             u"There is some error in initialising the database");
  }
}

}  // namespace filespanel
