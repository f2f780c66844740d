// The three exported C functions. No exception leaves them.
#include <atomic>
#include <exception>
#include <new>

#include "filespanel/plugin.h"
#include "foundation/log_sink.h"
#include "plugin/controller_access.h"
#include "plugin/instance_registry.h"
#include "plugin/message.h"

namespace filespanel {
namespace {

std::atomic<LogFn> g_processLogSink{nullptr};

constexpr char16_t kEmptyReply[] = u"";
constexpr char16_t kInvalidArguments[] = u"InvalidArguments";

uint8_t releaseString(const char16_t* text) {
  delete[] text;
  return 1;
}

bool hasAllTexts(const HostMessage& m) {
  return m.kind && m.targetId && m.targetVersion && m.targetInstanceId && m.sourceId &&
         m.sourceVersion && m.sourceInstanceId && m.name && m.data;
}

void logCaughtAtBoundary(const char16_t* where) {
  writeLog(g_processLogSink.load(), kLogWarning, kComponentPanel, u"", u"Caught exception in %s",
           where);
}

// Hands the result to the host: a constant as it is, a text in a buffer the host releases.
const char16_t* reply(const HostMessage& record, HandlerResult& result,
                      ReleaseStringFn* releaseSlot) {
  if (result.status != nullptr) return result.status;
  if (result.text.empty()) return kEmptyReply;
  if (releaseSlot == nullptr) {
    // Without a slot the host could never release a buffer, so the text is not handed out.
    writeLog(g_processLogSink.load(), kLogWarning, kComponentPanel, u"",
             u"Reply to %s dropped: no release slot was given", record.name);
    return kEmptyReply;
  }
  auto* buffer = new char16_t[result.text.size() + 1];
  result.text.copy(buffer, result.text.size());
  buffer[result.text.size()] = u'\0';
  *releaseSlot = &releaseString;
  return buffer;
}

const char16_t* deliver(const HostMessage& record, ReleaseStringFn* releaseSlot) {
  // A manager registered for the record's instance gets the whole Message; while none is
  // registered (the plug-in registers none itself) the lookup is skipped.
  if (anyInstanceManager()) {
    if (std::shared_ptr<ProcessMessageManager> registered =
            findInstanceManager(record.targetInstanceId)) {
      HandlerResult result;
      Message message = Message::fromHost(record);
      registered->dispatchMessage(message.name, message.data, result, message);
      return reply(record, result, releaseSlot);
    }
  }
  ControllerDelivery controller;
  HandlerResult result = controller.manager().dispatchRecord(record);
  return reply(record, result, releaseSlot);
}

}  // namespace
}  // namespace filespanel

using namespace filespanel;

extern "C" FILESPANEL_EXPORT int32_t initialize(const char16_t* commandLine,
                                                const HostInterface* host) {
  if (commandLine == nullptr || host == nullptr) return 0;
  try {
    g_processLogSink.store(host->log);
    writeLog(host->log, kLogInfo, kComponentPanel, u"", u"Initialize called: %s", commandLine);
    return currentControllerManager()->initializeApplet(commandLine, host);
  } catch (...) {
    logCaughtAtBoundary(u"initialize");
    return 0;
  }
}

extern "C" FILESPANEL_EXPORT const char16_t* processMessage(const HostMessage* message,
                                                            ReleaseStringFn* releaseSlot) {
  if (releaseSlot != nullptr) *releaseSlot = nullptr;
  if (message == nullptr || !hasAllTexts(*message)) return kInvalidArguments;
  try {
    return deliver(*message, releaseSlot);
  } catch (...) {
    if (releaseSlot != nullptr) *releaseSlot = nullptr;
    logCaughtAtBoundary(u"processMessage");
    return kStatusFailure;
  }
}

extern "C" FILESPANEL_EXPORT int32_t finalize(const char16_t* text) {
  if (text == nullptr) return 0;
  try {
    writeLog(g_processLogSink.load(), kLogInfo, kComponentPanel, u"", u"Finalize called: %s", text);
    return currentControllerManager()->finalizeApplet(text);
  } catch (...) {
    logCaughtAtBoundary(u"finalize");
    return 0;
  }
}
