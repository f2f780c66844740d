// What the live host needs of a sync engine behind the engine's messages ("DRFW"): it answers
// the plug-in's requests (Peer::answer), queues its answers and notifications for the host to
// take, and offers the switches a person or a scenario flips (authorization, network, quota).
// Two engines implement it: the mirror stand-in (EnginePeer) and the one that drives Syncthing
// daemons (SyncthingEngine). Implementations are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine_wire.h"
#include "peer.h"

namespace filespanel::standin {

class SyncEngine : public Peer {
 public:
  // True while messages are queued for the host to take.
  virtual bool hasMessages() const = 0;
  // Waits until a message is queued or `timeout` passes; true when one is.
  virtual bool waitForMessages(std::chrono::milliseconds timeout) = 0;
  // Brings every enabled job up to date now and waits for it; false when that did not end
  // within `timeout` or the engine is stopped.
  virtual bool syncNow(std::chrono::milliseconds timeout = std::chrono::seconds(10)) = 0;
  // Offline, nothing reaches the clouds and enabled jobs report "stopped"/"connectivity".
  virtual void setOnline(bool online) = 0;
  // The storage limit the engine gives each cloud.
  virtual void setQuotaBytes(int64_t bytes) = 0;
  // Sends "sync.out.response.auth.grant" (with the bucket id when not empty); jobs run again.
  virtual void grantAuthorization(const std::u16string& bucketId) = 0;
  // Sends "sync.out.response.auth.invalidate" (a sign-out); jobs stop until the next grant.
  virtual void invalidateAuthorization() = 0;
  // The engine's process ending and starting again; its jobs stay across the restart.
  virtual void stop() = 0;
  virtual void start() = 0;
  // Waits until the engine can sync (its own processes up); false after `timeout`.
  virtual bool waitUntilReady(std::chrono::milliseconds /*timeout*/) { return true; }
  // The folder holding a cloud's files where this machine can see it; empty when it cannot.
  virtual std::filesystem::path cloudFolder(const std::u16string& cloudId) const = 0;
  // The folder where the engine keeps a cloud's removed files; empty when it keeps none.
  virtual std::filesystem::path archiveFolder(const std::u16string& /*cloudId*/) const {
    return {};
  }

  // Where a page server shows the cloud folders and archives; "geturl" answers with its web
  // addresses while one is set, and with "file://" addresses (which the panel will not open)
  // when none is.
  void setCloudView(wire::CloudView view) {
    std::lock_guard<std::mutex> lock(viewMutex_);
    view_ = std::move(view);
  }
  wire::CloudView cloudView() const {
    std::lock_guard<std::mutex> lock(viewMutex_);
    return view_;
  }

 private:
  mutable std::mutex viewMutex_;
  wire::CloudView view_;
};

}  // namespace filespanel::standin
