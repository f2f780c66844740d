// CommandCenterSender: sends messages of kind "CmdCtr" through the host's command centre: requests
// to the sync engine, broadcasts, replies to other products and the subscription; it also shows
// tray notifications. Every message carries the sender's own identity as its source. A sender built
// before the applet knows its identity sends nothing until connect(): each send answers as if the
// host had not replied and sendCommand answers false. Thread-safe: the identity is written once,
// before the atomic connected flag is raised.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "plugin/host_callbacks.h"
#include "plugin/tray_notification_record.h"

namespace filespanel {

class CommandCenterSender {
 public:
  CommandCenterSender(const HostCallbacks* callbacks, std::u16string id, std::u16string version,
                      std::u16string instanceId);
  // Unconnected until connect() gives it the applet's identity.
  explicit CommandCenterSender(const HostCallbacks* callbacks);
  CommandCenterSender(const CommandCenterSender&) = delete;
  CommandCenterSender& operator=(const CommandCenterSender&) = delete;

  // The first call wins: the identity may be read by a send on another thread from then on.
  void connect(const std::u16string& id, const std::u16string& version,
               const std::u16string& instanceId);
  bool connected() const { return connected_.load(std::memory_order_acquire); }

  // False without sending when `name` is empty or the sender is not connected; otherwise true
  // (the reply is discarded).
  bool sendCommand(const std::u16string& name, const std::u16string& data,
                   const std::u16string& targetId, const std::u16string& targetVersion,
                   const std::u16string& targetInstanceId) const;
  bool sendToDriftwell(const std::u16string& name, const std::u16string& data) const;
  bool broadcast(const std::u16string& name, const std::u16string& data) const;
  // Sends "ShowTrayNotification" to the tray extension; the record's empty receiver fields are
  // filled from this sender's identity first. Returns the reply text.
  std::u16string showTrayNotification(TrayNotificationData record) const;

  const std::u16string& id() const { return id_; }
  const std::u16string& version() const { return version_; }
  const std::u16string& instanceId() const { return instanceId_; }
  const HostCallbacks* callbacks() const { return callbacks_; }

 private:
  // Points the source fields at this sender's identity and hands the record to the host.
  std::u16string send(HostMessage& record) const;

  const HostCallbacks* callbacks_;
  std::u16string id_;
  std::u16string version_;
  std::u16string instanceId_;
  std::once_flag connectOnce_;
  std::atomic<bool> connected_{true};
};

}  // namespace filespanel
