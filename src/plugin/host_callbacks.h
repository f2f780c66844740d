// HostCallbacks: the copy of the host's callback table, and the one way a message reaches the host.
// The entries are atomics because handlers on any thread read them.
#pragma once

#include <atomic>
#include <string>

#include "filespanel/plugin.h"
#include "plugin/message.h"

namespace filespanel {

// A text handed to a send: a string's own buffer or a literal, which the send points the record
// at for the length of the call instead of copying it. Always NUL-terminated; null reads as "".
class SendText {
 public:
  SendText(const std::u16string& text) : text_(text.c_str()) {}  // NOLINT: converts on purpose
  SendText(const char16_t* text) : text_(text != nullptr ? text : u"") {}  // NOLINT: as above
  const char16_t* c_str() const { return text_; }
  std::u16string str() const { return text_; }

 private:
  const char16_t* text_;
};

class HostCallbacks {
 public:
  void store(const HostInterface& host);
  SendMessageFn sendMessage() const { return sendMessage_.load(); }
  LogFn log() const { return log_.load(); }

 private:
  std::atomic<SendMessageFn> sendMessage_{nullptr};
  std::atomic<LogFn> log_{nullptr};
  std::atomic<void*> entry3_{nullptr};
  std::atomic<void*> entry4_{nullptr};
};

// Hands `message` to the host and returns a copy of its reply (empty for none, or when there is
// no send callback). A reply the host asked back is released once, after it is copied.
std::u16string sendThroughHost(SendMessageFn send, Message& message);

// A version 3 record for one outgoing message, as a fresh Message gives it: every text empty,
// the second flag set and the others clear. The sender points its fields at its own texts, which
// must live until the send returns, so nothing is copied to send.
HostMessage outgoingRecord();
// Points the record's source fields at an applet's identity, which must live until the send
// returns.
void setRecordSource(HostMessage& record, const std::u16string& id, const std::u16string& version,
                     const std::u16string& instanceId);
// The same as sendThroughHost, for such a record.
std::u16string sendRecordThroughHost(SendMessageFn send, const HostMessage& record);

}  // namespace filespanel
