#include "sync/file_events.h"

#include <array>
#include <utility>
#include <vector>

#include "foundation/xml_parser.h"
#include "sync/file_operation_notification.h"
#include "sync/unknown_cloud_notice.h"

namespace filespanel {
// Fixed wire texts: the message name, the attribute names and words of the engine's events, and
// the log tag and line are what the engine sends and log readers match on, misspellings included.
namespace {

constexpr const char16_t* kTag = u"FilesAppUIDriftwellMessageProcessor";

// A fixed table rather than a map that learns: an unknown keyword is looked up, never added, so
// random operation words cannot grow it.
constexpr std::array<std::pair<const char16_t*, int32_t>, 4> fileOperationCodes = {{
    {u"create", kFileOperationCreate},
    {u"delete", kFileOperationDelete},
    {u"move", kFileOperationMove},
    {u"overwrite", kFileOperationOverwrite},
}};

std::u16string attribute(const XMLTextMap& attributes, const char16_t* name) {
  auto it = attributes.find(name);
  return it == attributes.end() ? std::u16string() : it->second;
}

}  // namespace

int32_t fileOperationCode(const std::u16string& keyword) {
  for (const auto& [word, code] : fileOperationCodes) {
    if (keyword == word) return code;
  }
  return kFileOperationCreate;
}

FileEvents::FileEvents(HostSender& host, CloudModel& clouds, FileOperationLedger& ledger,
                       const LocalizedTextTable& texts)
    : host_(host),
      clouds_(clouds),
      ledger_(ledger),
      texts_(texts),
      tray_(std::make_shared<UnboundPanelTray>(host.hostCallbacks())),
      unknownClouds_(host.hostCallbacks(), kTag, kUnknownCloudNotice) {}

void FileEvents::registerMessages(HandlerTable& table) {
  table.onData(u"sync.out.notify.job.fileevent",
               [this](HandlerResult result, const std::u16string& data) {
                 return onFileEvent(std::move(result), data);
               });
}

HandlerResult FileEvents::onFileEvent(HandlerResult result, const std::u16string& data) {
  host_.log(kLogInfo, kTag, u"Recieved sync.out.notify.job.fileevent from Driftwell: %s", data);
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  std::u16string cloudId;
  parser.stringValueForXQuery(u"//message/cloudid", cloudId);
  // Events of a cloud the user does not have would start records nobody reads or removes.
  if (!clouds_.listsCloud(cloudId)) {
    unknownClouds_.note(u"file events", cloudId);
    return answer(std::move(result), kStatusFailure);
  }

  // Parsed before the lock is taken; the ledger records the whole message as one step.
  std::vector<FileEventRecord> events;
  long count = 0;
  XMLNodeList nodes = parser.getNodeListForXQuery(u"//message/events/event", count);
  events.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const XMLTextMap attributes =
        parser.getAttrsMapOfNode(parser.getNodeAtIndexFromNodeList(nodes, i));
    if (attribute(attributes, u"stage") != u"after") continue;
    const std::u16string error = attribute(attributes, u"err_type");
    if (!error.empty() && error != u"success") continue;
    const std::u16string operation = attribute(attributes, u"operation");
    FileEventRecord event;
    event.operation.operation = fileOperationCode(operation);
    event.operation.path = attribute(attributes, operation == u"move" ? u"to" : u"path");
    event.operation.isFolder = attribute(attributes, u"is_folder") == u"true";
    event.local = attribute(attributes, u"side") == u"local";
    events.push_back(std::move(event));
  }
  ledger_.recordEvents(cloudId, events);
  return answer(std::move(result), kStatusSuccess);
}

void FileEvents::notifyFileOperations(const std::u16string& cloudId,
                                      const FileOperationTally& operations) {
  if (operations.empty()) return;
  std::optional<TrayNotificationData> notification =
      fileOperationNotification(cloudId, operations, texts_);
  if (!notification) {
    host_.log(kLogTrace, kTag, u"No file-operation notification for an item without a path");
    return;
  }
  tray_->showPanelTrayNotification(std::move(*notification));
}

}  // namespace filespanel
