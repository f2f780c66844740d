// One Syncthing daemon that we own: its own home folder (keys, configuration, index), its API
// on 127.0.0.1 at a port picked at each start with a key of its own, its sync protocol on
// 127.0.0.1 too, and global and local discovery, relays, NAT traversal, usage and crash reports
// and upgrades switched off in its configuration before every start. It never reads or writes
// the user's own Syncthing home and never opens a browser. The process is ended when this object
// goes, and also when the thread that started it ends (so a crashed host leaves none behind).
//
// The REST calls answer nothing when the daemon is not there, is slow (each call has a bound)
// or answers something that is not JSON. Not thread-safe: the engine's own thread uses it.
#pragma once

#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace filespanel::syncthing {

class SyncthingDaemon {
 public:
  // `home` is created when missing; the daemon writes its own output to `home`/syncthing.log.
  explicit SyncthingDaemon(std::filesystem::path home);
  ~SyncthingDaemon();
  SyncthingDaemon(const SyncthingDaemon&) = delete;
  SyncthingDaemon& operator=(const SyncthingDaemon&) = delete;

  // Generates the home on first use, writes the safe options and starts the process; then
  // waitUntilReady waits until its API answers (at most `timeout`). False, with the reason, when
  // it does not come up. Two daemons started one after the other come up side by side.
  bool launch(std::string& error);
  bool waitUntilReady(std::chrono::milliseconds timeout, std::string& error);
  // Asks the daemon to shut down, then ends it if it does not within a few seconds.
  void stop();
  // True while the process we started is alive (reaps it when it has ended).
  bool alive();

  const std::string& deviceId() const { return deviceId_; }
  // The sync protocol's address ("tcp://127.0.0.1:PORT") for the other device to dial.
  std::string syncAddress() const;
  const std::filesystem::path& home() const { return home_; }

  // REST calls; the parsed answer, or nothing on any failure. `body` is sent as JSON.
  std::optional<Json::Value> get(const std::string& path,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool send(const std::string& method, const std::string& path, const Json::Value& body);

 private:
  bool generate(std::string& error);
  bool writeOptions(std::string& error);

  std::filesystem::path home_;
  std::string apiKey_;
  std::string deviceId_;
  int apiPort_ = 0;
  int syncPort_ = 0;
  pid_t pid_ = -1;
};

// The long text a JSON value prints as, for log lines and request bodies.
std::string jsonText(const Json::Value& value);
// Parses `text` as JSON; nothing when it is not.
std::optional<Json::Value> parseJson(const std::string& text);

}  // namespace filespanel::syncthing
