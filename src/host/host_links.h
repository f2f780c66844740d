// HostLinks: the clients through which the features reach the host's peers — the container and
// the native container, the command centre (sync engine, broadcasts, other products), the tray,
// and the local configuration. The first four are created once by connect(), which the
// controller's initialization runs before any handler can; each accessor answers null before it.
// The local configuration client is created and loaded on first use. Thread-safe.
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
  explicit HostLinks(HostSender& host) : host_(host) {}

  // Creates the senders and the container clients from the applet's identity and subscribes at
  // the command centre. Runs once, at initialization.
  void connect();

  ContainerClient* container() const { return container_.get(); }
  ContainerClient* nativeContainer() const { return nativeContainer_.get(); }
  const CommandCenterSender* commandSender() const { return commandSender_.get(); }
  const CommandCenterSender* traySender() const { return traySender_.get(); }
  // Loading sends to the host, so it runs outside the lock; the first client stored wins.
  LocalConfigClient& localConfig();

 private:
  HostSender& host_;
  // Written only by connect(), before any delivery.
  std::unique_ptr<CommandCenterSender> traySender_;
  std::unique_ptr<CommandCenterSender> commandSender_;
  std::unique_ptr<ContainerClient> container_;
  std::unique_ptr<ContainerClient> nativeContainer_;

  Mutex localConfigMutex_;
  std::unique_ptr<LocalConfigClient> localConfig_ GUARDED_BY(localConfigMutex_);
};

}  // namespace filespanel
