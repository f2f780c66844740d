/*
 * Builds HostMessage records and passes them to the host's sendMessage callback. The public sends
 * all end in the private send(), which fills in the source and returns the reply; sendToDriftwell
 * and broadcast are sendCommand with a fixed target. The records only borrow their texts, so each
 * text must live until send() returns.
 */
#include "plugin/command_center_sender.h"

namespace filespanel {

CommandCenterSender::CommandCenterSender(const HostCallbacks* callbacks, std::u16string id,
                                         std::u16string version, std::u16string instanceId)
    : callbacks_(callbacks),
      id_(std::move(id)),
      version_(std::move(version)),
      instanceId_(std::move(instanceId)) {}

// Overrides the member's default of true, which is meant for the constructor that takes an
// identity.
CommandCenterSender::CommandCenterSender(const HostCallbacks* callbacks)
    : callbacks_(callbacks), connected_(false) {}

void CommandCenterSender::connect(const std::u16string& id, const std::u16string& version,
                                  const std::u16string& instanceId) {
  // A caller racing with the first waits here until the identity is complete. The release store
  // comes last and pairs with the acquire load in connected(), so a thread that sees true also
  // sees all three texts.
  std::call_once(connectOnce_, [&] {
    if (connected()) return;  // built with its identity
    id_ = id;
    version_ = version;
    instanceId_ = instanceId;
    connected_.store(true, std::memory_order_release);
  });
}

bool CommandCenterSender::sendCommand(const std::u16string& name, const std::u16string& data,
                                      const std::u16string& targetId,
                                      const std::u16string& targetVersion,
                                      const std::u16string& targetInstanceId) const {
  if (name.empty() || !connected()) return false;
  HostMessage record = outgoingRecord();
  record.kind = u"CmdCtr";
  record.targetId = targetId.c_str();
  record.targetVersion = targetVersion.c_str();
  record.targetInstanceId = targetInstanceId.c_str();
  record.name = name.c_str();
  record.data = data.c_str();
  record.flag1 = 1;
  send(record);
  return true;
}

std::u16string CommandCenterSender::send(HostMessage& record) const {
  if (!connected()) return std::u16string();
  setRecordSource(record, id_, version_, instanceId_);
  // Null callbacks are passed on as a null function, so that case is left to
  // sendRecordThroughHost.
  return sendRecordThroughHost(callbacks_ ? callbacks_->sendMessage() : nullptr, record);
}

bool CommandCenterSender::sendToDriftwell(const std::u16string& name,
                                          const std::u16string& data) const {
  return sendCommand(name, data, u"DRFW", u"", u"");
}

bool CommandCenterSender::broadcast(const std::u16string& name, const std::u16string& data) const {
  return sendCommand(name, data, u"Broadcast", u"", u"");
}

std::u16string CommandCenterSender::showTrayNotification(TrayNotificationData record) const {
  if (!connected()) return std::u16string();
  // The record is taken by value, so these defaults do not reach the caller's copy. Each field is
  // filled separately: a receiver with only an id keeps it and gains version and instance.
  if (record.receiver.id.empty()) record.receiver.id = id_;
  if (record.receiver.version.empty()) record.receiver.version = version_;
  if (record.receiver.instanceId.empty()) record.receiver.instanceId = instanceId_;
  // Kept in a named local because message.data points into it until the send is over.
  const std::u16string data = trayNotificationXml(record);
  HostMessage message = outgoingRecord();
  message.kind = u"Applet";
  message.targetId = u"TrayNotificationManager_CoreExt";
  message.targetVersion = u"1.0";
  message.name = u"ShowTrayNotification";
  message.data = data.c_str();
  message.flag1 = 1;
  message.flag3 = 0;
  return send(message);
}

}  // namespace filespanel
