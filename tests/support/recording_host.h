// RecordingHost: a stand-in for the host container that the tests hand to initialize().
//
// It implements the callback table, records every outgoing message and every formatted log line,
// answers sends from scripted replies (per target id and message name, with or without a release
// function, counting releases), and delivers messages through processMessage() from any thread:
// the one linked into the test, or the one a test resolved in a library it loaded itself.
// Only one RecordingHost may exist at a time (the callbacks are plain C functions). Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filespanel/plugin.h"

namespace filespanel::testing {

struct RecordedMessage {
  int32_t version = 0;
  std::u16string kind, targetId, targetVersion, targetInstanceId;
  std::u16string sourceId, sourceVersion, sourceInstanceId;
  std::u16string name, data, auxText;
  uint8_t flag1 = 0, flag2 = 0, flag3 = 0, flag4 = 0, flag5 = 0, flag6 = 0;
};

struct RecordedLog {
  int32_t level = 0;
  std::u16string component, tag, unused, errorContext, line;
};

// What the host sends into the plug-in.
struct Delivery {
  std::u16string name;
  std::u16string data;
  std::u16string kind = u"Applet";
  std::u16string targetId = u"FilesPanel_BL";
  std::u16string targetVersion = u"1.0";
  std::u16string targetInstanceId;
  std::u16string sourceId = u"K7Container_BL";
  std::u16string sourceVersion = u"1.0";
  std::u16string sourceInstanceId;
};

struct DeliveryReply {
  std::u16string text;
  bool released = false;  // the plug-in set the release slot and the host released the buffer
  bool isNull = false;
};

class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // The callback table with both entries set (or either one left null).
  HostInterface table(bool withSend = true, bool withLog = true) const;
  // The log callback alone, for code that takes a log sink directly.
  static LogFn logCallback() { return &RecordingHost::onLog; }

  // Answers a send of `name` to `targetId` (empty for "Core" and "Container" sends).
  void reply(const std::u16string& targetId, const std::u16string& name, std::u16string text,
             bool withRelease = true);
  // Dynamic replies, asked before the scripted ones; std::nullopt means "not mine".
  using Responder = std::function<std::optional<std::u16string>(const RecordedMessage&)>;
  void setResponder(Responder responder);
  // Runs after a send was recorded and before it is answered, on the sending thread (used to
  // deliver a message from inside the host's send, as a re-entrant host would).
  void setOnSend(std::function<void(const RecordedMessage&)> hook);

  std::vector<RecordedMessage> sent() const;
  std::vector<RecordedMessage> sentNamed(const std::u16string& name) const;
  std::vector<RecordedLog> logs() const;
  bool hasLogContaining(const std::u16string& text) const;
  int repliesReleased() const;
  void clear();

  // The plug-in's processMessage as a host reaches it.
  using ProcessMessageFn = const char16_t* (*)(const HostMessage*, ReleaseStringFn*);
  // Delivers through `fn` from now on; nullptr goes back to the linked processMessage.
  void deliverThrough(ProcessMessageFn fn) { processMessage_.store(fn); }

  DeliveryReply deliver(const Delivery& delivery);
  DeliveryReply deliver(const std::u16string& name, const std::u16string& data);

  static std::string utf8(const std::u16string& text);

 private:
  static const char16_t* onSendMessage(const HostMessage* message, ReleaseStringFn* release);
  static void onLog(int32_t level, const char16_t* component, const char16_t* tag,
                    const char16_t* unused, const char16_t* errorContext, const char16_t* format,
                    ...);
  static uint8_t releaseReply(const char16_t* text);

  const char16_t* answer(const HostMessage& message, ReleaseStringFn* release);

  mutable std::mutex mutex_;
  std::vector<RecordedMessage> sent_;
  std::vector<RecordedLog> logs_;
  std::map<std::pair<std::u16string, std::u16string>, std::pair<std::u16string, bool>> replies_;
  std::list<std::u16string> keptReplies_;  // replies handed out without a release function
  Responder responder_;
  std::function<void(const RecordedMessage&)> onSend_;
  int released_ = 0;
  std::atomic<ProcessMessageFn> processMessage_{nullptr};
};

// A version 3 record as a host would deliver it, pointing at the given texts (which must outlive
// it); the other texts point at constants.
HostMessage hostRecord(const char16_t* name, const char16_t* data,
                       const char16_t* targetInstanceId = u"");

// Builds a command line for initialize().
std::u16string commandLine(const std::u16string& appletId = u"FilesPanel_BL",
                           const std::u16string& version = u"1.0",
                           const std::u16string& instanceId = u"instance-1",
                           const std::u16string& dir = u"", const std::u16string& highDpi = u"0");

}  // namespace filespanel::testing
