#include "controller/files_panel_bl_message_processor.h"

#include "controller/controller_cloud_ports.h"
#include "controller/unbound_sync_link_ports.h"
#include "plugin/controller_access.h"
#include "plugin/subscription.h"

namespace filespanel {

namespace {
constexpr const char16_t* kTag = u"FilesAppBLMessageProcessor";
}  // namespace

FilesPanelBLMessageProcessor::FilesPanelBLMessageProcessor()
    : fileOperations_(locks_.recentlyChangedFiles),
      cloudPorts_(std::make_unique<ControllerCloudPorts>(*this)),
      cloudModel_(std::make_unique<CloudModel>(*cloudPorts_, hostCallbacks())),
      stateManager_(
          syncStates_, fileOperations_, hostCallbacks(),
          [this](const std::u16string& cloudId, const std::vector<FileOperation>& operations) {
            runFileOperationsNotification(cloudId, operations);
          }),
      statusProcessor_(syncStates_, stateManager_, hostCallbacks(),
                       StatusProcessorHooks{[this](const std::u16string& cloudId) {
                                              return preferences_.syncPreference(cloudId);
                                            },
                                            [this] { return cloudModel_->getActiveCloudId(false); },
                                            [this](int32_t state, const std::u16string& message,
                                                   const std::u16string& cloudId) {
                                              runViewStateUpdate(state, message, cloudId);
                                            }}),
      statusIntake_(
          locks_.driftwell, hostCallbacks(), [this] { return isPanelActive(); },
          [this](const std::u16string& cloudId, int32_t major, int32_t minor,
                 const std::u16string& message) {
            statusProcessor_.process(cloudId, major, minor, message);
          }),
      localization_(*this),
      jobManager_(hostCallbacks(), flags_.isDriftwellAuthorized,
                  [this](const std::u16string& cloudId) {
                    showFolderCreationFailedFromJobManager(cloudId);
                  }),
      syncLinkPorts_(std::make_shared<UnboundSyncLinkPorts>(hostCallbacks())) {
  // A processed status goes on to the view update.
  setViewStateUpdate(
      [this](int32_t state, const std::u16string& message, const std::u16string& cloudId) {
        updateViewState(state, message, cloudId);
      });
}

FilesPanelBLMessageProcessor::~FilesPanelBLMessageProcessor() = default;

int32_t FilesPanelBLMessageProcessor::initializeApplet(const char16_t* commandLine,
                                                       const HostInterface* host) {
  // 1. The callbacks are not copied yet, so this first line goes straight to the host's sink.
  writeLog(host ? host->log : nullptr, kLogInfo, kComponentPanel, kTag, u"Files panel initialize");
  // 2.
  int32_t base = ProcessMessageManager::initializeApplet(commandLine, host);
  if (base != 1) return base;
  // 3.
  registerHandlers();
  // 4.
  trayNotificationSender_ = std::make_unique<CommandCenterSender>(
      hostCallbacks(), appletId(), appletVersion(), appletInstanceId());
  commandSender_ = std::make_unique<CommandCenterSender>(hostCallbacks(), appletId(),
                                                         appletVersion(), appletInstanceId());
  subscribeAtCommandCentre(*commandSender_);
  jobManager_.setSender(commandSender_.get());
  // 5.
  containerClient_ = ContainerClient::forContainer(hostCallbacks(), appletInstanceId());
  nativeContainerClient_ = ContainerClient::forNativeContainer(hostCallbacks(), appletInstanceId());
  // 6. A missing or garbled localization extension leaves empty texts; initialization goes on.
  localization_.initLocalization();
  // 7. Without a usable store the panel still runs; each record operation then fails on its own.
  fileSyncDataManager_ = std::make_unique<FileSyncDataManager>(
      hostCallbacks()->log(), [this](const std::u16string& eventName,
                                     const std::map<std::u16string, std::u16string>& parameters) {
        AnalyticsEvent event;
        event.eventCode = eventName;
        event.parameters.assign(parameters.begin(), parameters.end());
        sendAnalyticsEvent(event);
      });
  if (!fileSyncDataManager_->initDatabase()) {
    log(kLogError, kTag, u"There is some error in initialising the database");
  }
  // 8. The folder manager joins here once its subsystem is built.
  // 9.
  checkIsFilesPanelMaskedFromServiceConfig();
  // 10.
  return 1;
}

LocalConfigClient& FilesPanelBLMessageProcessor::localConfigClient() {
  {
    MutexLock lock(localConfigMutex_);
    if (localConfigClient_) return *localConfigClient_;
  }
  auto client = std::make_unique<LocalConfigClient>(hostCallbacks(), appletId(), appletVersion(),
                                                    appletInstanceId());
  client->loadLocalConfig();
  MutexLock lock(localConfigMutex_);
  // Two first uses at once both load; one client is kept and the other dropped.
  if (!localConfigClient_) localConfigClient_ = std::move(client);
  return *localConfigClient_;
}

std::u16string FilesPanelBLMessageProcessor::publicCloudName() const {
  return localization_.text(TextKey::PublicCloudName);
}

std::set<std::u16string> FilesPanelBLMessageProcessor::uiInstances() const {
  MutexLock lock(sessionMutex_);
  return session_.uiInstances;
}

std::u16string FilesPanelBLMessageProcessor::userBucketId() const {
  MutexLock lock(sessionMutex_);
  return session_.userBucketId;
}

std::u16string FilesPanelBLMessageProcessor::observerId() const {
  MutexLock lock(sessionMutex_);
  return session_.observerId;
}

void FilesPanelBLMessageProcessor::setViewStateUpdate(ViewStateUpdate update) {
  MutexLock lock(slotsMutex_);
  viewStateUpdate_ = std::move(update);
}

void FilesPanelBLMessageProcessor::setFileOperationsNotification(
    FileOperationsNotification notification) {
  MutexLock lock(slotsMutex_);
  fileOperationsNotification_ = std::move(notification);
}

void FilesPanelBLMessageProcessor::setSyncLinkPorts(std::shared_ptr<SyncLinkPorts> ports) {
  if (!ports) ports = std::make_shared<UnboundSyncLinkPorts>(hostCallbacks());
  MutexLock lock(slotsMutex_);
  syncLinkPorts_ = std::move(ports);
}

std::shared_ptr<SyncLinkPorts> FilesPanelBLMessageProcessor::syncLinkPorts() const {
  MutexLock lock(slotsMutex_);
  return syncLinkPorts_;
}

void FilesPanelBLMessageProcessor::runViewStateUpdate(int32_t state, const std::u16string& message,
                                                      const std::u16string& cloudId) {
  ViewStateUpdate update;
  {
    MutexLock lock(slotsMutex_);
    update = viewStateUpdate_;
  }
  if (update) update(state, message, cloudId);
}

void FilesPanelBLMessageProcessor::runFileOperationsNotification(
    const std::u16string& cloudId, const std::vector<FileOperation>& operations) {
  FileOperationsNotification notify;
  {
    MutexLock lock(slotsMutex_);
    notify = fileOperationsNotification_;
  }
  if (notify) notify(cloudId, operations);
}

FilesPanelBLMessageProcessor& getController() {
  static FilesPanelBLMessageProcessor controller;
  return controller;
}

ProcessMessageManager& getControllerManager() { return getController(); }

}  // namespace filespanel
