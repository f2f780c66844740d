// HostLinks: the clients through which the features reach the host's peers — the container and
// the native container, the command centre (sync engine, broadcasts, other products), the tray,
// and the local configuration. The first four exist from construction and learn the applet's
// identity at connect(), which the controller's initialization runs; before it they send nothing
// (a request answers as an empty reply). The local configuration client is created and loaded on
// first use. Thread-safe.
#pragma once

#include <memory>

#include "foundation/mutex.h"
#include "host/container_client.h"
#include "host/local_config_client.h"
#include "plugin/command_center_sender.h"
#include "plugin/host_sender.h"

namespace filespanel {

class HostLinks {
 public:
  explicit HostLinks(HostSender& host);

  // Gives the senders and the container clients the applet's identity and subscribes at the
  // command centre. Runs at initialization; a later call keeps the first identity.
  void connect();

  ContainerClient& container() { return container_; }
  ContainerClient& nativeContainer() { return nativeContainer_; }
  const CommandCenterSender& commandSender() const { return commandSender_; }
  const CommandCenterSender& traySender() const { return traySender_; }
  // Loading sends to the host, so it runs outside the lock; the first client stored wins.
  LocalConfigClient& localConfig();

 private:
  HostSender& host_;
  CommandCenterSender traySender_;
  CommandCenterSender commandSender_;
  ContainerClient container_;
  ContainerClient nativeContainer_;

  Mutex localConfigMutex_;
  std::unique_ptr<LocalConfigClient> localConfig_ GUARDED_BY(localConfigMutex_);
};

}  // namespace filespanel
