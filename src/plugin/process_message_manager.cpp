#include "plugin/process_message_manager.h"

#include "foundation/text_utils.h"
#include "foundation/xml_parser.h"
#include "plugin/instance_registry.h"

namespace filespanel {

int32_t ProcessMessageManager::initializeApplet(const char16_t* commandLine,
                                                const HostInterface* host) {
  if (host != nullptr) callbacks_.store(*host);
  // Taken from the stored copy, so a null host leaves the earlier log callback in use.
  setUtilityLogSink(callbacks_.log());

  XMLParser parser;
  std::u16string highDpi;
  // If the text does not parse, the identity fields keep their values, while highDpi stays empty
  // and turns isHighDPI_ off.
  if (commandLine != nullptr && parser.initWithXMLString(commandLine)) {
    parser.stringValueForXQuery(u"//CommandLineArguments/appletID", appletId_);
    parser.stringValueForXQuery(u"//CommandLineArguments/appletVersion", appletVersion_);
    parser.stringValueForXQuery(u"//CommandLineArguments/appletInstanceID", appletInstanceId_);
    parser.stringValueForXQuery(u"//CommandLineArguments/appletDIR", appletDir_);
    parser.stringValueForXQuery(u"//CommandLineArguments/isHighDPI", highDpi);
  }
  isHighDPI_ = highDpi == u"1";
  return 1;
}

int32_t ProcessMessageManager::finalizeApplet(const char16_t* /*text*/) {
  // Drops the registry's references; a manager still used by a delivery lives until that delivery
  // lets go.
  clearInstanceManagers();
  return 0;
}

bool ProcessMessageManager::dispatchMessage(const std::u16string& name, const std::u16string& data,
                                            HandlerResult& result, const Message& message) {
  const HandlerTable::Entry* entry = handlers_.find(name);
  if (entry != nullptr && entry->dataless) {
    result = entry->dataless(HandlerResult());
  } else if (entry != nullptr && entry->data) {
    result = entry->data(HandlerResult(), data);
  } else if (entry != nullptr && entry->view) {
    result = entry->view(HandlerResult(), data);
  } else if (entry != nullptr && entry->message) {
    result = entry->message(HandlerResult(), message);
  } else {
    log(kLogTrace, u"ProcessMessageManager", u"WARN: %s message is not defined", name);
    return false;
  }
  return true;
}

HandlerResult ProcessMessageManager::dispatchRecord(const HostMessage& record) {
  const HandlerTable::Entry* entry =
      handlers_.find(std::u16string_view(record.name, textLength(record.name)));
  if (entry != nullptr && entry->dataless) return entry->dataless(HandlerResult());
  if (entry != nullptr && entry->view) {
    return entry->view(HandlerResult(), std::u16string_view(record.data, textLength(record.data)));
  }
  if (entry != nullptr && entry->data) {
    return entry->data(HandlerResult(), std::u16string(record.data));
  }
  if (entry != nullptr && entry->message) {
    return entry->message(HandlerResult(), Message::fromHost(record));
  }
  log(kLogTrace, u"ProcessMessageManager", u"WARN: %s message is not defined", record.name);
  return HandlerResult();
}

// Fills only the empty source fields, so a caller may set another source; the caller's message
// itself is changed.
std::u16string ProcessMessageManager::sendMessageRecord(Message& message) {
  if (message.sourceId.empty()) message.sourceId = appletId_;
  if (message.sourceVersion.empty()) message.sourceVersion = appletVersion_;
  if (message.sourceInstanceId.empty()) message.sourceInstanceId = appletInstanceId_;
  return sendThroughHost(callbacks_.sendMessage(), message);
}

std::u16string ProcessMessageManager::send(const char16_t* kind, SendText targetId,
                                           SendText targetVersion, SendText name, SendText data,
                                           uint8_t flag1) {
  // The record points at the caller's texts and this manager's identity: nothing is copied.
  HostMessage record = outgoingRecord();
  record.kind = kind;
  record.targetId = targetId.c_str();
  record.targetVersion = targetVersion.c_str();
  setRecordSource(record, appletId_, appletVersion_, appletInstanceId_);
  record.name = name.c_str();
  record.data = data.c_str();
  record.flag1 = flag1;
  return sendRecordThroughHost(callbacks_.sendMessage(), record);
}

std::u16string ProcessMessageManager::sendToCore(SendText name, SendText data) {
  return send(u"Core", u"", u"", name, data, 0);
}

std::u16string ProcessMessageManager::sendToCoreFlagged(SendText name, SendText data) {
  return send(u"Core", u"", u"", name, data, 1);
}

std::u16string ProcessMessageManager::sendToContainer(SendText name, SendText data) {
  return send(u"Container", u"", u"", name, data, 0);
}

std::u16string ProcessMessageManager::sendToContainerFlagged(SendText name, SendText data) {
  return send(u"Container", u"", u"", name, data, 1);
}

std::u16string ProcessMessageManager::sendToApplet(SendText targetId, SendText targetVersion,
                                                   SendText name, SendText data) {
  return send(u"Applet", targetId, targetVersion, name, data, 0);
}

std::u16string ProcessMessageManager::sendToAppletFlagged(SendText targetId, SendText targetVersion,
                                                          SendText name, SendText data) {
  return send(u"Applet", targetId, targetVersion, name, data, 1);
}

std::u16string ProcessMessageManager::sendToRelatedApplet(SendText name, SendText data,
                                                          uint8_t flag1) {
  Message message;
  message.kind = u"Applet";
  message.name = name.c_str();
  message.data = data.c_str();
  message.flag1 = flag1;
  return sendRecordToRelatedApplet(message);
}

std::u16string ProcessMessageManager::sendRecordToRelatedApplet(const Message& message) {
  std::u16string name;
  std::u16string version;
  {
    // Name and version are copied under one lock, so they belong together.
    MutexLock lock(relatedMutex_);
    name = relatedAppletName_;
    version = relatedAppletVersion_;
  }
  if (name.empty()) {
    // Asked again on every send until a name has been learned; the lock is not held meanwhile.
    std::u16string reply = sendToCore(u"GetAppletRelation", u"");
    XMLParser parser;
    XMLNode root;
    if (parser.initWithXMLString(reply) && parser.getRootNode(root)) {
      XMLTextMap children = parser.getMapFromNode(root);
      name = children[u"relative_name"];
      version = children[u"relative_version"];
    }
    if (!name.empty()) {
      MutexLock lock(relatedMutex_);
      // Two threads may have asked at once. The first to get here stores its pair and the other
      // takes that pair over, so both send to the same applet.
      if (relatedAppletName_.empty()) {
        relatedAppletName_ = name;
        relatedAppletVersion_ = version;
      } else {
        name = relatedAppletName_;
        version = relatedAppletVersion_;
      }
    }
  }
  // The caller's message is const, and sendMessageRecord() also fills in source fields, so the
  // target is set on a copy.
  Message copy = message;
  // With no name learned, the message still goes out, with an empty target id.
  copy.targetId = name;
  copy.targetVersion = version;
  return sendMessageRecord(copy);
}

// Returns a copy taken under the lock; empty until a send to the related applet has learned the
// name.
std::u16string ProcessMessageManager::relatedAppletName() const {
  MutexLock lock(relatedMutex_);
  return relatedAppletName_;
}

std::u16string ProcessMessageManager::relatedAppletVersion() const {
  MutexLock lock(relatedMutex_);
  return relatedAppletVersion_;
}

}  // namespace filespanel
