// CommandCenterSender: sends messages of kind "CmdCtr" through the host's command centre: requests
// to the sync engine, broadcasts, replies to other products and the subscription; it also shows
// tray notifications. Every message carries the sender's own identity as its source. Holds no
// mutable state; thread-safe.
#pragma once

#include <string>

#include "plugin/host_callbacks.h"
#include "plugin/tray_notification_record.h"

namespace filespanel {

class CommandCenterSender {
 public:
  CommandCenterSender(const HostCallbacks* callbacks, std::u16string id, std::u16string version,
                      std::u16string instanceId);

  // False without sending when `name` is empty; otherwise true (the reply is discarded).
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
};

}  // namespace filespanel
