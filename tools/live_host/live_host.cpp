#include "live_host.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

#include "guid_text.h"
#include "log_format.h"
#include "shown_text_check.h"
#include "syncthing_engine.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

using standin::fromUtf8;
using standin::toDisplayUtf8;

// The plug-in's callbacks carry no context: they reach the host that is running.
std::atomic<LiveHost*> g_host{nullptr};
// How deep re-entrant deliveries nest on this thread; deeper answers go to the pool.
thread_local int t_reentrantDepth = 0;
// Bounds the stack when the plug-in answers an engine message with another send to the engine: a
// send made from inside the fourth nested delivery has its answers handed to the pool.
constexpr int kMaxReentrantDepth = 4;

constexpr const char16_t* kVersion = u"1.0";

// Frees what onSend() allocated. The plug-in gets this function with the reply, so the buffer is
// released by the same module that created it; delete[] has to match the new[] there.
uint8_t releaseReply(const char16_t* text) {
  delete[] text;
  return 1;
}

// A null string from the plug-in becomes an empty one, as a std::u16string must not be built from
// a null pointer.
const char16_t* text(const char16_t* t) { return t ? t : u""; }

// Runs on the plug-in's sending thread and returns once route() has. An empty reply is returned as
// a null pointer with the release function left unset, so the plug-in has nothing to free.
const char16_t* onSend(const HostMessage* m, ReleaseStringFn* release) {
  LiveHost* host = g_host.load();
  if (m == nullptr || host == nullptr) return nullptr;
  standin::OutgoingMessage out;
  out.kind = text(m->kind), out.targetId = text(m->targetId);
  out.targetVersion = text(m->targetVersion), out.targetInstanceId = text(m->targetInstanceId);
  out.sourceId = text(m->sourceId), out.sourceVersion = text(m->sourceVersion);
  out.sourceInstanceId = text(m->sourceInstanceId);
  out.name = text(m->name), out.data = text(m->data);
  const unsigned flags[6] = {m->flag1, m->flag2, m->flag3, m->flag4, m->flag5, m->flag6};
  std::copy(flags, flags + 6, out.flags);
  const std::u16string reply = host->route(out);
  if (reply.empty()) return nullptr;
  auto* buffer = new char16_t[reply.size() + 1];
  // The extra element copies the terminating zero, which the receiver needs because no length is
  // passed.
  std::memcpy(buffer, reply.c_str(), (reply.size() + 1) * sizeof(char16_t));
  if (release != nullptr) *release = &releaseReply;
  return buffer;
}

void onLog(int32_t level, const char16_t* component, const char16_t* tag, const char16_t*,
           const char16_t* context, const char16_t* format, ...) {
  LiveHost* host = g_host.load();
  if (host == nullptr) return;
  va_list args;
  va_start(args, format);
  // The variable arguments are only valid between va_start and va_end, so the line is formatted
  // here and not later.
  const std::u16string line = standin::formatLogLine(format, args);
  va_end(args);
  std::string shown = "   log " + std::to_string(level) + " " + toDisplayUtf8(text(component)) +
                      "/" + toDisplayUtf8(text(tag));
  if (context != nullptr && *context != u'\0') shown += " [" + toDisplayUtf8(context) + "]";
  host->journal().trace(shown + ": " + toDisplayUtf8(line));
}

// Makes a payload fit on one log line. The limit counts UTF-8 bytes, not characters, and the dots
// come on top: 300 bytes with a limit of 240 give 243.
std::string shortened(const std::u16string& data, size_t limit) {
  std::string shown = toDisplayUtf8(data);
  for (char& c : shown) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  if (shown.size() > limit) shown = shown.substr(0, limit) + "...";
  return shown;
}

AppletIdentity newPluginIdentity() {
  AppletIdentity identity;
  identity.instanceId = randomGuidText();
  return identity;
}

// Creates the folder while the constructor's initializer list is still running, because the
// journal opens its file there and a missing folder would make that fail. An error is not reported
// here.
std::filesystem::path prepared(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

std::unique_ptr<standin::SyncEngine> makeEngine(const LiveHostOptions& options,
                                                HostJournal& journal) {
  if (options.engine == LiveHostOptions::Engine::kSyncthing) {
    syncthing::SyncthingEngineOptions engine = syncthing::SyncthingEngine::defaultOptions();
    engine.log = [&journal](const std::string& line) { journal.line(line); };
    return std::make_unique<syncthing::SyncthingEngine>(std::move(engine));
  }
  standin::EngineOptions engine = standin::EnginePeer::defaultOptions();
  engine.scanPeriod = options.engineScanPeriod;
  return std::make_unique<standin::EnginePeer>(std::move(engine));
}

}  // namespace

LiveHost::LiveHost(LiveHostOptions options)
    : options_(std::move(options)),
      plugin_(newPluginIdentity()),
      journal_(prepared(options_.stateDirectory) / "host.log", options_.console, options_.verbose),
      engine_(makeEngine(options_, journal_)),
      prefs_(std::make_unique<FilePrefsExtension>(options_.stateDirectory / "preferences.xml",
                                                  fromUtf8(options_.localConfigPath.string()),
                                                  journal_)),
      ui_(*this, events_),
      container_(switches_, ui_, *this, events_, plugin_,
                 options_.launchUiOnRequest ? ContainerApplet::UiLaunch::kAllowed
                                            : ContainerApplet::UiLaunch::kRefused),
      native_(*this, events_),
      tray_(*this, events_, plugin_),
      centre_(*engine_, events_, plugin_, [this](Delivery d) { post(std::move(d)); }) {}

LiveHost::~LiveHost() { stop(); }

// The directory is escaped because a path may contain characters such as an ampersand that would
// break the XML; the identity's fields are inserted as they are.
std::u16string LiveHost::commandLine() const {
  return u"<CommandLineArguments><appletID>" + plugin_.id + u"</appletID><appletVersion>" +
         plugin_.version + u"</appletVersion><appletInstanceID>" + plugin_.instanceId +
         u"</appletInstanceID><appletDIR>" +
         escapeXml(fromUtf8(std::filesystem::absolute(options_.appletDirectory).string())) +
         u"</appletDIR><isHighDPI>0</isHighDPI></CommandLineArguments>";
}

bool LiveHost::start(std::string& error) {
  LiveHost* none = nullptr;
  if (!g_host.compare_exchange_strong(none, this)) {
    error = "another live host runs in this process";
    return false;
  }
  if (!library_.load(options_.libraryPath, error)) {
    g_host = nullptr;
    return false;
  }
  consoleListener_ = events_.subscribe([this](const HostEvent& e) {
    const bool traffic =
        e.category == "delivery" || e.category == "engine" || e.category == "subscription";
    std::string line = "[" + e.category + "] " + toDisplayUtf8(e.name);
    if (e.category == "delivery") line += " from " + toDisplayUtf8(e.source);
    if (!e.data.empty()) line += "  " + shortened(e.data, options_.verbose ? 100000 : 240);
    if (!e.reply.empty()) line += "  -> " + shortened(e.reply, 120);
    if (traffic) {
      journal_.trace(line);
    } else {
      journal_.line(line);
    }
    for (std::string& wrong : wrongShownTexts(e)) {
      journal_.line("live host: wrong text shown: " + wrong);
      std::lock_guard<std::mutex> lock(wrongTextsMutex_);
      wrongTexts_.push_back(std::move(wrong));
    }
  });
  pool_ = std::make_unique<DeliveryPool>(options_.threads, options_.maxThreads);
  running_ = true;
  HostInterface table{};
  table.sendMessage = &onSend;
  table.log = &onLog;
  journal_.line("live host: initialize " + toDisplayUtf8(commandLine()),
                HostJournal::Echo::kFileOnly);
  const int32_t initialized = library_.initialize(commandLine(), table);
  if (initialized != 1) {
    error = "initialize returned " + std::to_string(initialized);
    running_ = false;
    stop();
    return false;
  }
  enginePump_ = std::thread([this] {
    while (running_.load()) {
      pumpEngine(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  return true;
}

// The order matters. "ShuttingDown" is sent while running_ is still true, since post() would drop
// it afterwards. The pump thread is joined before the pool stops, as it hands messages to the
// pool, and the pool stops before the library is unloaded, so that no delivery calls into unloaded
// code. g_host is cleared last, so sends and log lines made during finalize still arrive.
void LiveHost::stop() {
  if (!running_.load() && !library_.loaded()) return;
  if (running_.load()) {
    container_.notify(u"ShuttingDown", u"");
    if (!waitIdle(std::chrono::seconds(30))) {
      journal_.line("live host: deliveries still running at shutdown");
    }
  }
  running_ = false;
  if (enginePump_.joinable()) enginePump_.join();
  if (pool_) pool_->stop();
  if (library_.loaded()) {
    library_.finalize(plugin_.id);
    library_.unload();
  }
  events_.unsubscribe(consoleListener_);
  LiveHost* self = this;
  g_host.compare_exchange_strong(self, nullptr);
}

std::vector<std::string> LiveHost::wrongTexts() const {
  std::lock_guard<std::mutex> lock(wrongTextsMutex_);
  return wrongTexts_;
}

void LiveHost::post(Delivery message) {
  if (!pool_ || !running_.load()) return;
  // An applet's messages keep their order, and so do the engine's notifications, as they come
  // over its one connection: a status overtaken by an older one would leave the panel showing a
  // state the job has left. The engine's answers and other products' requests keep no order, so
  // a delivery that waits for an answer never holds it up.
  std::string strand = message.kind == u"CmdCtr" ? "" : toDisplayUtf8(message.sourceId);
  // The rfind at position 0 tests for a prefix: "sync.out.notify.x" matches, while a name with
  // that text further on does not.
  if (message.kind == u"CmdCtr" && message.sourceId == CommandCentre::kEngineId &&
      message.name.rfind(u"sync.out.notify.", 0) == 0) {
    strand = "engine notifications";
  }
  pool_->post(strand, [this, message] { deliverNow(message); });
}

// The event is appended after the plug-in has returned, because it includes the reply. Events the
// plug-in caused while handling the message therefore come earlier in the log: an alert it raised
// may be number 5 and the delivery itself number 6.
void LiveHost::deliverNow(const Delivery& message) {
  HostEvent event;
  event.category = "delivery";
  event.name = message.name;
  event.source = message.sourceId;
  event.target = plugin_.id;
  event.data = message.data;
  event.reply = library_.deliver(message, plugin_);
  events_.append(std::move(event));
}

// Takes what the engine has queued and splits it: subscribed messages go straight to the plug-in
// when fromSend, the option and the depth allow it; the rest go through the command centre. The
// lock keeps two pumping threads from handing messages on out of order.
bool LiveHost::pumpEngine(bool fromSend) {
  std::vector<standin::IncomingMessage> queued;
  std::vector<Delivery> onThisThread;
  {
    std::lock_guard<std::mutex> lock(pumpMutex_);
    queued = engine_->takeMessages();
    for (standin::IncomingMessage& m : queued) {
      Delivery d;
      d.kind = u"CmdCtr";
      d.sourceId = m.sourceId.empty() ? CommandCentre::kEngineId : m.sourceId;
      d.name = std::move(m.name);
      d.data = std::move(m.data);
      const bool here = fromSend && options_.reentrantEngineAnswers &&
                        t_reentrantDepth < kMaxReentrantDepth &&
                        centre_.subscribed(plugin_.id, d.name);
      if (here) {
        onThisThread.push_back(std::move(d));
      } else {
        centre_.deliverFromPeer(std::move(d));
      }
    }
  }
  // Done after pumpMutex_ is released: the plug-in may send to the engine again while handling the
  // message, which re-enters pumpEngine() on this thread and would deadlock on the held lock.
  for (const Delivery& d : onThisThread) {
    ++t_reentrantDepth;
    ++reentrant_;
    deliverNow(d);
    --t_reentrantDepth;
  }
  // Still correct after the loop, which moved strings out of the elements but removed none of
  // them.
  return !queued.empty();
}

// Makes at least one pass, even with a zero timeout. A pass that pumped something never counts as
// idle, because those messages may still cause new sends. Without a pool nothing can be queued, so
// the answer is true at once.
bool LiveHost::waitIdle(std::chrono::milliseconds timeout) {
  if (!pool_) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    const bool pumped = pumpEngine(false);
    if (pool_->waitIdle(std::chrono::milliseconds(20)) && !pumped) {
      // Idle only when, with the pump held, the engine has nothing queued and the pool is still
      // idle: the pump thread may have taken the engine's messages and not yet handed them on.
      std::lock_guard<std::mutex> lock(pumpMutex_);
      if (!engine_->hasMessages() && pool_->waitIdle(std::chrono::milliseconds(0))) return true;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Picks the applet that answers. Applets return nothing for a message they do not answer, which
// becomes an empty reply here. An "Applet" message must also name version "1.0"; with another
// version it is recorded as "unroutable", even if the target id is known.
std::u16string LiveHost::route(const standin::OutgoingMessage& message) {
  // The jump request carries the proxy credentials: the password never reaches the log.
  const std::u16string shown = message.name == u"OpenKeyraJumpURL"
                                   ? withoutElementTexts(message.data, "proxyPassword")
                                   : message.data;
  journal_.trace("<- send [" + toDisplayUtf8(message.kind) + "] " +
                 toDisplayUtf8(message.targetId) + "/" + toDisplayUtf8(message.targetVersion) +
                 " " + toDisplayUtf8(message.name) + "  " + shortened(shown, 100000));
  std::u16string reply;
  const std::u16string& target = message.targetId;
  if (message.kind == u"Core") {
    reply = container_.answerAsCore(message).value_or(u"");
  } else if (message.kind == u"Container") {
    reply = container_.answer(message).value_or(u"");
  } else if (message.kind == u"CmdCtr") {
    reply = centre_.route(message);
    // Called after the centre has routed the message, so that answers the engine has queued by
    // then can be delivered before this send returns.
    if (target == CommandCentre::kEngineId) pumpEngine(true);
  } else if (message.kind == u"Applet" && message.targetVersion == kVersion) {
    if (target == ContainerApplet::kId) {
      reply = container_.answer(message).value_or(u"");
    } else if (target == NativeContainerApplet::kId) {
      reply = native_.answer(message).value_or(u"");
    } else if (target == u"K7Prefs_CoreExt") {
      reply = prefs_->answer(message).value_or(u"");
    } else if (target == u"LocManager_CoreExt") {
      reply = localization_.answer(message).value_or(u"");
    } else if (target == TrayExtension::kId) {
      reply = tray_.answer(message).value_or(u"");
    } else if (target == PanelUiApplet::kId) {
      reply = ui_.answer(message).value_or(u"");
    } else {
      // The analytics extension's reply is not read; other panels are kept as events.
      events_.append(makeEvent(target == u"Analytics_CoreExt" ? "analytics" : "applet", message));
    }
  } else {
    events_.append(makeEvent("unroutable", message));
  }
  if (!reply.empty()) journal_.trace("   reply: " + shortened(reply, 100000));
  return reply;
}

void LiveHost::signIn(const std::u16string& user, const std::vector<PrivateCloud>& privateClouds) {
  const std::u16string email =
      user.find(u'@') == std::u16string::npos ? user + u"@example.test" : user;
  container_.setProfile(u"<profileData><Email>" + escapeXml(email) + u"</Email><UserID>" +
                        escapeXml(user) + u"</UserID><AccountType>type1</AccountType>" +
                        u"</profileData>");
  container_.notify(u"UserContextData", userFeatureFlags(privateClouds));
  container_.notify(u"SignInComplete", u"");
  if (!engineStopped_ && !engineLaunchReported_.exchange(true)) {
    container_.notify(u"driftwellLaunched", u"");
  }
  if (!options_.grantOnSignIn || !pool_) return;
  // The engine grants its authorization once the container is done with the sign-in; the engine
  // itself does it, so that it syncs again after a sign-out or a failed authorization.
  pool_->post(toDisplayUtf8(ContainerApplet::kId),
              [this, user] { engine_->grantAuthorization(u"bucket-" + user); });
}

// The profile is cleared on the container's strand, not here, so notifications already queued
// there are delivered while the profile is still set.
void LiveHost::signOut() {
  container_.notify(u"SigningOut", u"");
  container_.notify(u"SignedOut", u"");
  if (!pool_) return;
  // Signed out, the engine's authorization ends with the user's: it no longer syncs their files.
  pool_->post(toDisplayUtf8(ContainerApplet::kId), [this] {
    container_.setProfile(u"");
    engine_->invalidateAuthorization();
  });
}

void LiveHost::setEngineRunning(bool running) {
  // The engine's process itself ends or starts, as the container then reports.
  if (running) {
    if (engineStopped_.exchange(false)) engine_->start();
    if (!engineLaunchReported_.exchange(true)) container_.notify(u"driftwellLaunched", u"");
    return;
  }
  if (engineStopped_.exchange(true)) return;
  engine_->stop();
  if (engineLaunchReported_.exchange(false)) container_.notify(u"driftwellTerminated", u"");
}

void LiveHost::setOnline(bool online) {
  switches_.online = online;
  engine_->setOnline(online);
  // The container's no-network scrim is how it reports the network back; the engine is online
  // first, so what the plug-in retries then can work.
  if (online) container_.reportNetworkBack();
}

void LiveHost::setPanelShown(bool shown) {
  container_.notify(u"ShowView", shown ? u"<data><isvisible>1</isvisible></data>"
                                       : u"<data><isvisible>0</isvisible></data>");
}

void LiveHost::setPanelHidden(bool hidden) {
  // Set before the notification, so that a plug-in which reacts by asking "IsPanelHidden" gets the
  // new answer.
  switches_.panelHidden = hidden;
  container_.notify(u"PanelsAPSData", u"");
}

// Sends on behalf of any source id. With the engine's id and a name starting "sync.out.notify.",
// post() puts the message on the strand of the engine's notifications, so it keeps its place among
// them.
void LiveHost::productSend(const std::u16string& product, const std::u16string& name,
                           const std::u16string& data) {
  Delivery request;
  request.kind = u"CmdCtr";
  request.sourceId = product;
  request.name = name;
  request.data = data;
  centre_.deliverFromPeer(std::move(request));
}

void LiveHost::engineSend(const std::u16string& name, const std::u16string& data) {
  productSend(CommandCentre::kEngineId, name, data);
}

}  // namespace filespanel::livehost
