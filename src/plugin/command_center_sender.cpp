#include "plugin/command_center_sender.h"

namespace filespanel {

CommandCenterSender::CommandCenterSender(const HostCallbacks* callbacks, std::u16string id,
                                         std::u16string version, std::u16string instanceId)
    : callbacks_(callbacks),
      id_(std::move(id)),
      version_(std::move(version)),
      instanceId_(std::move(instanceId)) {}

bool CommandCenterSender::sendCommand(const std::u16string& name, const std::u16string& data,
                                      const std::u16string& targetId,
                                      const std::u16string& targetVersion,
                                      const std::u16string& targetInstanceId) const {
  if (name.empty()) return false;
  Message message;
  message.kind = u"CmdCtr";
  message.targetId = targetId;
  message.targetVersion = targetVersion;
  message.targetInstanceId = targetInstanceId;
  message.name = name;
  message.data = data;
  message.flag1 = 1;
  send(message);
  return true;
}

std::u16string CommandCenterSender::send(Message& message) const {
  message.sourceId = id_;
  message.sourceVersion = version_;
  message.sourceInstanceId = instanceId_;
  return sendThroughHost(callbacks_ ? callbacks_->sendMessage() : nullptr, message);
}

bool CommandCenterSender::sendToDriftwell(const std::u16string& name,
                                          const std::u16string& data) const {
  return sendCommand(name, data, u"DRFW", u"", u"");
}

bool CommandCenterSender::broadcast(const std::u16string& name, const std::u16string& data) const {
  return sendCommand(name, data, u"Broadcast", u"", u"");
}

std::u16string CommandCenterSender::showTrayNotification(TrayNotificationData record) const {
  if (record.receiver.id.empty()) record.receiver.id = id_;
  if (record.receiver.version.empty()) record.receiver.version = version_;
  if (record.receiver.instanceId.empty()) record.receiver.instanceId = instanceId_;
  Message message;
  message.kind = u"Applet";
  message.targetId = u"TrayNotificationManager_CoreExt";
  message.targetVersion = u"1.0";
  message.name = u"ShowTrayNotification";
  message.data = trayNotificationXml(record);
  message.flag1 = 1;
  message.flag3 = 0;
  return send(message);
}

}  // namespace filespanel
