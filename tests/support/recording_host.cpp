/*
 * Plug-in calls come in through static callbacks, which find the live object through g_current. A
 * send is copied into a record, shown to the hook, then answered by the responder or, failing
 * that, from the scripted table. deliver() goes the other way: it calls the plug-in, copies its
 * reply and then releases it. mutex_ guards the records and scripts, while g_releaseMutex guards
 * the release count. g_current is read without a lock, so calls into the callbacks must have ended
 * before the host is destroyed.
 */
#include "recording_host.h"

#include <cstdarg>
#include <cstring>
#include <stdexcept>

#include "log_format.h"

// Weak, so that a test binary that loads the plug-in itself, and delivers through the function
// it resolved there, links without the plug-in.
#pragma weak processMessage

namespace filespanel::testing {
namespace {
RecordingHost* g_current = nullptr;
// Not a member, because a reply buffer may be released after its host is gone. The counter pointer
// is null by then, and the release just frees the memory.
std::mutex g_releaseMutex;
int* g_releaseCounter = nullptr;

// Null becomes an empty text, so a record doesn't tell a null field from an empty one.
std::u16string text(const char16_t* value) { return value ? value : u""; }
}  // namespace

RecordingHost::RecordingHost() {
  // Throwing here leaves the first host registered: the destructor of an object whose constructor
  // threw doesn't run, so it can't reset g_current.
  if (g_current != nullptr) throw std::logic_error("one RecordingHost at a time");
  g_current = this;
  std::lock_guard<std::mutex> lock(g_releaseMutex);
  g_releaseCounter = &released_;
}

RecordingHost::~RecordingHost() {
  std::lock_guard<std::mutex> lock(g_releaseMutex);
  g_releaseCounter = nullptr;
  g_current = nullptr;
}

HostInterface RecordingHost::table(bool withSend, bool withLog) const {
  HostInterface host{};
  host.sendMessage = withSend ? &RecordingHost::onSendMessage : nullptr;
  host.log = withLog ? &RecordingHost::onLog : nullptr;
  return host;
}

void RecordingHost::reply(const std::u16string& targetId, const std::u16string& name,
                          std::u16string replyText, bool withRelease) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second script for the same pair replaces the first. Scripts aren't used up: one answers
  // every matching send until it is replaced.
  replies_[{targetId, name}] = {std::move(replyText), withRelease};
}

void RecordingHost::setResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

void RecordingHost::setOnSend(std::function<void(const RecordedMessage&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  onSend_ = std::move(hook);
}

std::vector<RecordedMessage> RecordingHost::sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

std::vector<RecordedMessage> RecordingHost::sentNamed(const std::u16string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<RecordedMessage> matches;
  for (const auto& m : sent_) {
    if (m.name == name) matches.push_back(m);
  }
  return matches;
}

std::vector<RecordedLog> RecordingHost::logs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logs_;
}

bool RecordingHost::hasLogContaining(const std::u16string& needle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& l : logs_) {
    if (l.line.find(needle) != std::u16string::npos) return true;
  }
  return false;
}

int RecordingHost::repliesReleased() const {
  std::lock_guard<std::mutex> lock(g_releaseMutex);
  return released_;
}

void RecordingHost::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the records go. Scripts, hooks and the release count stay, and so do the kept replies,
  // whose pointers a caller may still hold.
  sent_.clear();
  logs_.clear();
}

const char16_t* RecordingHost::onSendMessage(const HostMessage* message, ReleaseStringFn* release) {
  if (g_current == nullptr || message == nullptr) return nullptr;
  return g_current->answer(*message, release);
}

const char16_t* RecordingHost::answer(const HostMessage& m, ReleaseStringFn* release) {
  // Copies every text, so that the record stays valid after the sender's buffers are gone.
  RecordedMessage r;
  r.version = m.version;
  r.kind = text(m.kind);
  r.targetId = text(m.targetId);
  r.targetVersion = text(m.targetVersion);
  r.targetInstanceId = text(m.targetInstanceId);
  r.sourceId = text(m.sourceId);
  r.sourceVersion = text(m.sourceVersion);
  r.sourceInstanceId = text(m.sourceInstanceId);
  r.name = text(m.name);
  r.data = text(m.data);
  r.auxText = text(m.auxText);
  r.flag1 = m.flag1, r.flag2 = m.flag2, r.flag3 = m.flag3;
  r.flag4 = m.flag4, r.flag5 = m.flag5, r.flag6 = m.flag6;

  // Both are copied under the lock but called without it. A hook may deliver a message whose
  // handling sends again, which comes back into this method and would deadlock on mutex_ if it
  // were still held.
  std::function<void(const RecordedMessage&)> hook;
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(r);
    hook = onSend_;
    responder = responder_;
  }
  if (hook) hook(r);

  std::optional<std::u16string> replyText;
  // Stays true for a responder's reply, so those are handed out with a release function; only a
  // script can choose otherwise.
  bool withRelease = true;
  if (responder) replyText = responder(r);
  // An empty string from the responder is still an answer; only std::nullopt falls through to the
  // scripts.
  if (!replyText) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = replies_.find({r.targetId, r.name});
    if (it == replies_.end()) return nullptr;
    replyText = it->second.first;
    withRelease = it->second.second;
  }
  if (withRelease) {
    // The extra unit holds the terminator: a reply of u"ok" takes 3 units, or 6 bytes. The array
    // form of new must match the delete[] in releaseReply().
    auto* buffer = new char16_t[replyText->size() + 1];
    std::memcpy(buffer, replyText->c_str(), (replyText->size() + 1) * sizeof(char16_t));
    if (release) *release = &RecordingHost::releaseReply;
    return buffer;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A list doesn't move its elements as it grows, so pointers handed out earlier stay valid until
  // the host is destroyed. A vector could move short texts, which are stored inside the string
  // object itself.
  keptReplies_.push_back(*replyText);
  return keptReplies_.back().c_str();
}

uint8_t RecordingHost::releaseReply(const char16_t* buffer) {
  delete[] buffer;
  std::lock_guard<std::mutex> lock(g_releaseMutex);
  if (g_releaseCounter) ++*g_releaseCounter;
  return 1;
}

void RecordingHost::onLog(int32_t level, const char16_t* component, const char16_t* tag,
                          const char16_t* unused, const char16_t* errorContext,
                          const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  RecordedLog entry{level, text(component), text(tag), text(unused), text(errorContext), {}};
  // Formatted before the lock is taken, as the variable arguments can only be read during this
  // call; a line logged with no host alive is then dropped.
  entry.line = standin::formatLogLine(format, args);
  va_end(args);
  if (g_current == nullptr) return;
  std::lock_guard<std::mutex> lock(g_current->mutex_);
  g_current->logs_.push_back(std::move(entry));
}

DeliveryReply RecordingHost::deliver(const Delivery& d) {
  // The record only points at the texts of d, so it is valid no longer than d is.
  HostMessage record = hostRecord(d.name.c_str(), d.data.c_str(), d.targetInstanceId.c_str());
  record.kind = d.kind.c_str();
  record.targetId = d.targetId.c_str();
  record.targetVersion = d.targetVersion.c_str();
  record.sourceId = d.sourceId.c_str();
  record.sourceVersion = d.sourceVersion.c_str();
  record.sourceInstanceId = d.sourceInstanceId.c_str();
  ProcessMessageFn process = processMessage_.load();
  // The linked function is weak, so its address is null in a binary without the plug-in; hence the
  // second check.
  if (process == nullptr) process = &::processMessage;
  if (process == nullptr) {
    throw std::logic_error("RecordingHost: no processMessage linked; use deliverThrough()");
  }
  ReleaseStringFn release = nullptr;
  const char16_t* reply = process(&record, &release);
  DeliveryReply result;
  result.isNull = reply == nullptr;
  // Copied before the release below, which may free the buffer.
  if (reply) result.text = reply;
  // Decided by the release slot alone, so a null reply with a release function is passed to it as
  // well.
  if (release != nullptr) {
    release(reply);
    result.released = true;
  }
  return result;
}

DeliveryReply RecordingHost::deliver(const std::u16string& name, const std::u16string& data) {
  Delivery d;
  d.name = name;
  d.data = data;
  return deliver(d);
}

std::string RecordingHost::utf8(const std::u16string& value) {
  return standin::toDisplayUtf8(value);
}

HostMessage hostRecord(const char16_t* name, const char16_t* data,
                       const char16_t* targetInstanceId) {
  // Zeroes whatever isn't set below, so flag2 is the only flag that is on.
  HostMessage record{};
  record.version = 3;
  record.kind = u"Applet";
  record.targetId = u"FilesPanel_BL";
  record.targetVersion = u"1.0";
  record.targetInstanceId = targetInstanceId;
  record.sourceId = u"K7Container_BL";
  record.sourceVersion = u"1.0";
  record.sourceInstanceId = u"";
  record.name = name;
  record.data = data;
  record.auxText = u"";
  record.flag2 = 1;
  return record;
}

std::u16string commandLine(const std::u16string& appletId, const std::u16string& version,
                           const std::u16string& instanceId, const std::u16string& dir,
                           const std::u16string& highDpi) {
  // The values go in unescaped, so a caller must pass text that is already valid inside XML.
  return u"<CommandLineArguments><appletID>" + appletId + u"</appletID><appletVersion>" + version +
         u"</appletVersion><appletInstanceID>" + instanceId + u"</appletInstanceID><appletDIR>" +
         dir + u"</appletDIR><isHighDPI>" + highDpi + u"</isHighDPI></CommandLineArguments>";
}

}  // namespace filespanel::testing
