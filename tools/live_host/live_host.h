// LiveHost: a host a person can run. It loads the plug-in and is its container (with its core
// and command centre) and the container's applets: the preferences extension (kept in a file
// under the state folder), the localization extension (answering from the shipped dictionary),
// the analytics and tray extensions, the native container's dialogs and the panel UI applet.
// Every send of the plug-in is routed by kind and target; messages to the plug-in are delivered
// from a small pool of threads, several at once, and the sync engine's answers may be delivered
// from inside the send that caused them, on the sending thread, as a real host may.
//
// What the applets were asked to show is kept in events() for a script, a test or a UI bridge;
// the operations below are what a person does (sign in, click in the UI, answer a dialog). They
// queue their messages and return; waitIdle() waits until everything has been delivered.
//
// One LiveHost runs at a time in a process (the plug-in's callbacks carry no context).
// Thread-safe: every operation may be called from any thread once start() has succeeded.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud_feature_data.h"
#include "command_centre.h"
#include "container_applet.h"
#include "delivery_pool.h"
#include "engine_peer.h"
#include "event_log.h"
#include "file_prefs_extension.h"
#include "host_journal.h"
#include "host_switches.h"
#include "localization_peer.h"
#include "native_container_applet.h"
#include "panel_ui_applet.h"
#include "plugin_library.h"
#include "sync_engine.h"
#include "tray_extension.h"

namespace filespanel::livehost {

struct LiveHostOptions {
  std::string libraryPath;                // the plug-in's shared library
  std::filesystem::path stateDirectory;   // preferences file and host log live here
  std::filesystem::path appletDirectory;  // the command line's appletDIR (holds the dictionary)
  std::filesystem::path localConfigPath;  // the container's local configuration; may be empty
  unsigned threads = 4;                   // delivery threads to start with
  unsigned maxThreads = 16;               // the pool grows up to this while all are busy
  // The engine's answers are delivered on the sending thread, inside the send that caused them.
  bool reentrantEngineAnswers = false;
  // "LaunchUIIfNotRunning" starts the panel UI stand-in (it sends "Init").
  bool launchUiOnRequest = true;
  // The sign-in ends with the engine's authorization grant for the user.
  bool grantOnSignIn = true;
  // How often the stand-in engine looks at the folders; short for a scripted session.
  std::chrono::milliseconds engineScanPeriod{1000};
  // Which engine syncs: the mirror stand-in, or Syncthing daemons the engine runs.
  enum class Engine { kMirror, kSyncthing };
  Engine engine = Engine::kMirror;
  bool console = false;  // print events and notices on stdout
  bool verbose = false;  // print all traffic and the plug-in's log lines as well
};

class LiveHost : private PluginInbox {
 public:
  explicit LiveHost(LiveHostOptions options);
  ~LiveHost() override;
  LiveHost(const LiveHost&) = delete;
  LiveHost& operator=(const LiveHost&) = delete;

  // Loads and initializes the plug-in; false with a reason when it cannot.
  bool start(std::string& error);
  // The container shuts down: "ShuttingDown", then finalize and unload. Safe to call twice.
  void stop();

  // The container signs a user in: profile, feature flags (with the private-cloud feature and
  // its cloud data when `privateClouds` is not empty), the end of sign-in, the engine started if
  // it is not, and the engine's authorization grant.
  void signIn(const std::u16string& user, const std::vector<PrivateCloud>& privateClouds = {});
  // The container signs the user out; the engine's authorization is withdrawn after it.
  void signOut();
  // The engine's process stops or starts, and the container says so ("driftwellTerminated",
  // "driftwellLaunched").
  void setEngineRunning(bool running);
  // The machine's network: what the container and the core answer to "IsOnline", and whether
  // the engine reaches its clouds. Back online, a no-network scrim still up reports it with its
  // action message, as the container does.
  void setOnline(bool online);
  void setPanelShown(bool shown);
  // The container's service data hides or shows the panel: its answer to "IsPanelHidden"
  // changes and it sends "PanelsAPSData".
  void setPanelHidden(bool hidden);
  HostSwitches& switches() { return switches_; }

  PanelUiApplet& ui() { return ui_; }
  ContainerApplet& container() { return container_; }
  NativeContainerApplet& nativeContainer() { return native_; }
  TrayExtension& tray() { return tray_; }
  FilePrefsExtension& preferences() { return *prefs_; }
  EventLog& events() { return events_; }
  HostJournal& journal() { return journal_; }
  // The sync engine, to look at its cloud folders or make it fail.
  standin::SyncEngine& engine() { return *engine_; }

  // Another product sends a request to the plug-in through the command centre.
  void productSend(const std::u16string& product, const std::u16string& name,
                   const std::u16string& data);
  // The engine sends a message of its own (a notification) through the command centre.
  void engineSend(const std::u16string& name, const std::u16string& data);

  // Waits until no delivery is queued or running and the engine has nothing to send.
  bool waitIdle(std::chrono::milliseconds timeout);
  // What the host does with one message the plug-in sends: routed by kind and target, the reply.
  std::u16string route(const standin::OutgoingMessage& message);
  // Deliveries made from inside a send, on the sending thread.
  size_t reentrantDeliveries() const { return reentrant_.load(); }
  // Every text shown to a person so far that did not read whole (shown_text_check.h), in order;
  // each is also written to the journal as "live host: wrong text shown: ...".
  std::vector<std::string> wrongTexts() const;
  const AppletIdentity& plugin() const { return plugin_; }

 private:
  void post(Delivery message) override;
  void deliverNow(const Delivery& message);
  // Hands the engine's queued messages on: on this thread when re-entrant delivery is on and
  // the sender is the plug-in, else to the pool. True when there were any.
  bool pumpEngine(bool fromSend);
  std::u16string commandLine() const;

  const LiveHostOptions options_;
  AppletIdentity plugin_;
  HostJournal journal_;
  EventLog events_;
  HostSwitches switches_;
  PluginLibrary library_;
  std::unique_ptr<standin::SyncEngine> engine_;
  std::unique_ptr<FilePrefsExtension> prefs_;
  standin::LocalizationPeer localization_;
  PanelUiApplet ui_;
  ContainerApplet container_;
  NativeContainerApplet native_;
  TrayExtension tray_;
  CommandCentre centre_;
  std::unique_ptr<DeliveryPool> pool_;
  std::mutex pumpMutex_;  // taking the engine's messages and handing them on is one step
  std::thread enginePump_;
  std::atomic<bool> running_{false};
  // The engine's process stopped by setEngineRunning(false), and whether the container has told
  // the plug-in the engine runs: a sign-in reports a running engine, never a stopped one.
  std::atomic<bool> engineStopped_{false};
  std::atomic<bool> engineLaunchReported_{false};
  std::atomic<size_t> reentrant_{0};
  int consoleListener_ = 0;
  mutable std::mutex wrongTextsMutex_;
  std::vector<std::string> wrongTexts_;
};

}  // namespace filespanel::livehost
