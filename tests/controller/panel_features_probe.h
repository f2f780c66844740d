// PanelFeaturesProbe: the tests' view of the controller's object graph. The graph keeps its
// members private; a test reaches a feature through this probe to bind a stand-in for a separate
// program or to read what a feature holds. Made per use: it only refers to the graph.
#pragma once

#include "controller/panel_features.h"

namespace filespanel::testing {

struct PanelFeaturesProbe {
  // Converts where a test hands the graph on, as it did when the members were public.
  PanelFeaturesProbe(PanelFeatures& features)  // NOLINT(google-explicit-constructor)
      : graph(features),
        host(features.host),
        links(features.links),
        locks(features.locks),
        preferences(features.preferences),
        syncStates(features.syncStates),
        fileOperations(features.fileOperations),
        jobs(features.jobs),
        localization(features.localization),
        ui(features.ui),
        syncLinks(features.syncLinks),
        store(features.store),
        folderLinks(features.folderLinks),
        folderManager(features.folderManager),
        cloudPorts(features.cloudPorts),
        clouds(features.clouds),
        preferenceStorage(features.preferenceStorage),
        statusIntake(features.statusIntake),
        fsui(features.fsui),
        lifecycle(features.lifecycle),
        engine(features.engine),
        view(features.view),
        session(features.session),
        signIn(features.signIn),
        notifications(features.notifications),
        activeCloud(features.activeCloud),
        preferencePage(features.preferencePage),
        fileEvents(features.fileEvents),
        filesService(features.filesService),
        errorList(features.errorList),
        folderMoves(features.folderMoves),
        errorDialogs(features.errorDialogs),
        globalError(features.globalError),
        noNetwork(features.noNetwork),
        uiRequests(features.uiRequests) {}

  // For what takes the whole graph.
  PanelFeatures& graph;
  HostSender& host;
  HostLinks& links;
  PanelLocks& locks;
  PanelPreferences& preferences;
  CloudSyncStates& syncStates;
  FileOperationLedger& fileOperations;
  SyncJobRecords& jobs;
  PanelLocalization& localization;
  UiChannel& ui;
  SyncLinks& syncLinks;
  FileSyncDataManager& store;
  FolderLinks& folderLinks;
  FolderManager& folderManager;
  CloudModelAdapter& cloudPorts;
  CloudModel& clouds;
  PreferenceStorage& preferenceStorage;
  StatusIntake& statusIntake;
  FSUIManager& fsui;
  JobLifecycle& lifecycle;
  EngineAnswers& engine;
  ViewPresenter& view;
  PanelSession& session;
  SignInTaskRunner& signIn;
  ContainerNotifications& notifications;
  ActiveCloudRequests& activeCloud;
  PreferencePage& preferencePage;
  FileEvents& fileEvents;
  FilesService& filesService;
  ErrorList& errorList;
  FolderMoves& folderMoves;
  ErrorDialogs& errorDialogs;
  GlobalErrorScreen& globalError;
  NoNetworkRetries& noNetwork;
  UiRequests& uiRequests;
};

}  // namespace filespanel::testing
