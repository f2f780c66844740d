#include "host/host_links.h"

#include "plugin/subscription.h"

namespace filespanel {

// The callbacks pointer is the frame's own record, filled at initialization, so the clients can
// hold it from the start.
HostLinks::HostLinks(HostSender& host)
    : host_(host),
      traySender_(host.hostCallbacks()),
      commandSender_(host.hostCallbacks()),
      container_(ContainerClient::forContainer(host.hostCallbacks())),
      nativeContainer_(ContainerClient::forNativeContainer(host.hostCallbacks())) {}

void HostLinks::connect() {
  traySender_.connect(host_.appletId(), host_.appletVersion(), host_.appletInstanceId());
  commandSender_.connect(host_.appletId(), host_.appletVersion(), host_.appletInstanceId());
  subscribeAtCommandCentre(commandSender_);
  container_.connect(host_.appletInstanceId());
  nativeContainer_.connect(host_.appletInstanceId());
}

LocalConfigClient& HostLinks::localConfig() {
  {
    MutexLock lock(localConfigMutex_);
    if (localConfig_) return *localConfig_;
  }
  auto client = std::make_unique<LocalConfigClient>(
      host_.hostCallbacks(), host_.appletId(), host_.appletVersion(), host_.appletInstanceId());
  // Loaded before it is stored, so no other thread can get a client that is still loading.
  client->loadLocalConfig();
  MutexLock lock(localConfigMutex_);
  // Two first uses at once both load; one client is kept and the other dropped.
  if (!localConfig_) localConfig_ = std::move(client);
  // The reference outlives the lock because a stored client is never replaced.
  return *localConfig_;
}

}  // namespace filespanel
