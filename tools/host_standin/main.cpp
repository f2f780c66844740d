// filespanel-host: a stand-in for the host container. It loads the plug-in, initializes it with
// the script's command line, delivers the script's messages in order, answers the plug-in's sends
// from the script's replies and the stand-in peers, prints every exchange and log line, and
// finalizes the plug-in.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine_peer.h"
#include "filespanel/plugin.h"
#include "localization_peer.h"
#include "log_format.h"
#include "peer.h"
#include "prefs_peer.h"
#include "run_live.h"
#include "script.h"
#include "web_ui_add_on.h"

namespace filespanel::standin {
namespace {

// Guards g_replies and keeps each locked block of output in one piece. It is not held across calls
// into the plug-in or a peer: the plug-in may call back into onSend or onLog, which lock it too,
// and a std::mutex cannot be locked twice by one thread.
std::mutex g_mutex;
// Keyed by target id and message name; a later reply step for the same pair replaces the earlier
// text.
std::map<std::pair<std::u16string, std::u16string>, std::u16string> g_replies;
// Filled before the plug-in starts and not changed afterwards, so onSend walks it without the
// lock. The order counts: the first peer that answers wins.
std::vector<std::unique_ptr<Peer>> g_peers;

std::string show(const std::u16string& text) { return toDisplayUtf8(text); }

// Pairs with the new[] in onSend, so the buffer is freed by the same module that allocated it.
uint8_t releaseReply(const char16_t* text) {
  delete[] text;
  return 1;
}

// Copies the message into an OutgoingMessage, then looks for a scripted reply and after that for a
// peer that answers. When neither has one it returns null and leaves *release untouched, which is
// why deliverOne and other callers of this kind of interface start from a null release pointer.
const char16_t* onSend(const HostMessage* m, ReleaseStringFn* release) {
  if (m == nullptr) return nullptr;
  OutgoingMessage out;
  out.kind = m->kind, out.targetId = m->targetId, out.targetVersion = m->targetVersion;
  out.targetInstanceId = m->targetInstanceId, out.sourceId = m->sourceId;
  out.sourceVersion = m->sourceVersion, out.sourceInstanceId = m->sourceInstanceId;
  out.name = m->name, out.data = m->data;
  unsigned flags[6] = {m->flag1, m->flag2, m->flag3, m->flag4, m->flag5, m->flag6};
  std::copy(flags, flags + 6, out.flags);

  // Optional, so that an empty reply text is still an answer and differs from having none.
  std::optional<std::u16string> reply;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::cout << "<- send [" << show(out.kind) << "] to " << show(out.targetId) << "/"
              << show(out.targetVersion) << " name=" << show(out.name) << " flags=" << flags[0]
              << flags[1] << flags[2] << "\n   data: " << show(out.data) << "\n";
    auto it = g_replies.find({out.targetId, out.name});
    if (it != g_replies.end()) reply = it->second;
  }
  // A scripted reply keeps the message from the peers altogether: a scripted "SetValue" reply, for
  // example, means PrefsPeer stores nothing.
  for (size_t i = 0; !reply && i < g_peers.size(); ++i) reply = g_peers[i]->answer(out);
  if (!reply) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::cout << "   reply: " << show(*reply) << "\n";
  }
  // One unit more for the terminator, which the copy takes along from c_str(): a reply of 3 units
  // needs 4, so 8 bytes are copied.
  auto* buffer = new char16_t[reply->size() + 1];
  std::memcpy(buffer, reply->c_str(), (reply->size() + 1) * sizeof(char16_t));
  *release = &releaseReply;
  return buffer;
}

// Expands the format before taking the lock, so only the printing is serialized. Component, tag
// and context may be null; the fourth parameter is not printed.
void onLog(int32_t level, const char16_t* component, const char16_t* tag, const char16_t*,
           const char16_t* context, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string line = formatLogLine(format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  std::cout << "   log " << level << " " << show(component ? component : u"") << "/"
            << show(tag ? tag : u"") << (context && *context ? " [" + show(context) + "]" : "")
            << ": " << show(line) << "\n";
}

// Finds the library relative to the running program, not to the working directory:
// "/opt/x/bin/filespanel-host" gives "/opt/x/bin/../lib/libfilespanel_bl.so". When the link cannot
// be read, the bare name leaves the search to dlopen.
std::string defaultLibrary() {
  char self[PATH_MAX];
  // readlink does not terminate what it writes, so one byte is kept back for the terminator set
  // below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libfilespanel_bl.so";
  self[n] = '\0';
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../lib/libfilespanel_bl.so";
}

constexpr const char* kUsage =
    "usage: filespanel-host [--library PATH] SCRIPT.xml   plays a script of messages and replies\n"
    "       filespanel-host --live [options]             the live host (--live --help lists "
    "them)\n";

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--live")
      return livehost::runLiveHost(argc, argv, {webui::webPageAddOn()});
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  std::string library = defaultLibrary();
  std::string scriptPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--library" && i + 1 < argc) {
      library = argv[++i];
    } else {
      scriptPath = arg;
    }
  }
  if (scriptPath.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  Script script;
  std::string error;
  if (!loadScript(scriptPath, script, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  g_peers.push_back(std::make_unique<PrefsPeer>(script.preferences, script.localConfigPath));
  g_peers.push_back(std::make_unique<LocalizationPeer>());
  g_peers.push_back(std::make_unique<EnginePeer>());

  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::cerr << "cannot load " << library << ": " << dlerror() << "\n";
    return 1;
  }
  auto init = reinterpret_cast<decltype(&initialize)>(dlsym(handle, "initialize"));
  auto process = reinterpret_cast<decltype(&processMessage)>(dlsym(handle, "processMessage"));
  auto fini = reinterpret_cast<decltype(&finalize)>(dlsym(handle, "finalize"));
  if (!init || !process || !fini) {
    std::cerr << "the library lacks an entry point\n";
    return 1;
  }

  HostInterface host{};
  host.sendMessage = &onSend;
  host.log = &onLog;
  std::cout << "=> initialize\n";
  int32_t initialized = init(script.commandLine.c_str(), &host);
  std::cout << "   initialize returned " << initialized << "\n";

  // Delivers one message as the host does and prints what the plug-in answered.
  auto deliverOne = [&](const std::u16string& kind, const std::u16string& name,
                        const std::u16string& data, const std::u16string& sourceId,
                        const std::u16string& sourceVersion, const std::u16string& sourceInstanceId,
                        const std::u16string& targetInstanceId) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      std::cout << "=> deliver " << show(name) << " from " << show(sourceId)
                << "\n   data: " << show(data) << "\n";
    }
    std::u16string target = u"FilesPanel_BL", version = u"1.0", aux;
    HostMessage record{};
    record.version = 3;
    record.kind = kind.c_str();
    record.targetId = target.c_str();
    record.targetVersion = version.c_str();
    record.targetInstanceId = targetInstanceId.c_str();
    record.sourceId = sourceId.c_str();
    record.sourceVersion = sourceVersion.c_str();
    record.sourceInstanceId = sourceInstanceId.c_str();
    record.name = name.c_str();
    record.data = data.c_str();
    record.auxText = aux.c_str();
    record.flag2 = 1;
    ReleaseStringFn release = nullptr;
    const char16_t* reply = process(&record, &release);
    std::u16string text = reply ? reply : u"";
    if (release) release(reply);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::cout << "   returned \"" << show(text) << "\"\n";
  };
  // What the peers queued arrives after the message that caused it; bounded, so two peers that
  // keep answering each other cannot keep the host busy for ever.
  auto deliverQueued = [&] {
    for (int round = 0; round < 1000; ++round) {
      std::vector<IncomingMessage> pending;
      for (const auto& peer : g_peers) {
        peer->settle();
        for (IncomingMessage& m : peer->takeMessages()) pending.push_back(std::move(m));
      }
      if (pending.empty()) return;
      for (const IncomingMessage& m : pending) {
        deliverOne(m.kind, m.name, m.data, m.sourceId, u"1.0", u"", u"");
      }
    }
  };
  deliverQueued();

  for (const ScriptStep& step : script.steps) {
    if (step.kind == ScriptStep::Kind::kReply) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_replies[{step.target, step.name}] = step.data;
      continue;
    }
    deliverOne(step.sourceId == u"DRFW" ? u"CmdCtr" : u"Applet", step.name, step.data,
               step.sourceId, step.sourceVersion, step.sourceInstanceId, step.targetInstanceId);
    deliverQueued();
  }

  std::u16string finalText = u"FilesPanel_BL";
  std::cout << "=> finalize\n";
  int32_t finalized = fini(finalText.c_str());
  std::cout << "   finalize returned " << finalized << "\n";
  return 0;
}

}  // namespace
}  // namespace filespanel::standin

int main(int argc, char** argv) { return filespanel::standin::run(argc, argv); }
