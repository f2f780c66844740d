/*
 * Creates the clients that talk to the host's peers, all from the same applet identity. connect()
 * makes four of them up front, and localConfig() makes the fifth when first asked.
 */
#include "host/host_links.h"

#include "plugin/subscription.h"

namespace filespanel {

void HostLinks::connect() {
  traySender_ = std::make_unique<CommandCenterSender>(
      host_.hostCallbacks(), host_.appletId(), host_.appletVersion(), host_.appletInstanceId());
  commandSender_ = std::make_unique<CommandCenterSender>(
      host_.hostCallbacks(), host_.appletId(), host_.appletVersion(), host_.appletInstanceId());
  // Must follow the creation of commandSender_, which it dereferences.
  subscribeAtCommandCentre(*commandSender_);
  container_ = ContainerClient::forContainer(host_.hostCallbacks(), host_.appletInstanceId());
  nativeContainer_ =
      ContainerClient::forNativeContainer(host_.hostCallbacks(), host_.appletInstanceId());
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
