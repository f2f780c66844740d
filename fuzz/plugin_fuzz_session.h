// PluginFuzzSession: the whole plug-in driven through processMessage as its host would, one input
// at a time, for the fuzz target and for the test that checks its reset. Each input gets a fresh
// controller in an emptied home, initialized against a host whose preferences extension and sync
// engine are the stateful stand-ins; the input then decides whether the user signs in with the
// real messages and whether the panel's gate is open, and sends up to a dozen messages whose names
// come from the controller's own handler table, with XML made of the names and words the handlers
// read or of the input's bytes. The engine's answers and notifications are delivered after each
// message, once the engine has finished a pass, so one input always runs the same way.
//
// The reset between inputs leaves nothing behind: the controller is released with its store, the
// home is emptied and the stand-ins are made anew. Kept are only what no input can change: the
// host's answers to the localization requests, a pure function of the request, and the files the
// first start leaves in an empty home, written in again before each start. Not thread-safe: one
// input at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace filespanel::fuzzing {

class PluginFuzzSession {
 public:
  // The home and the files the plug-in must never touch go below `root`, which must exist.
  explicit PluginFuzzSession(const std::filesystem::path& root);
  ~PluginFuzzSession();
  PluginFuzzSession(const PluginFuzzSession&) = delete;
  PluginFuzzSession& operator=(const PluginFuzzSession&) = delete;

  // Runs one input from a clean start and resets after it. False when the plug-in moved,
  // changed or deleted a file outside the user's folders.
  bool run(const uint8_t* data, size_t size);

  // From now on, keep what each input left at its end, before the reset: the newest message the
  // plug-in sent of each name to each peer (with the ids it made up numbered in order), every row
  // of filesync.db and every file of the home with its size and contents' hash. Two runs of one
  // input give the same text whatever ran before. Off by default: it costs as much as the input.
  void keepFingerprints() { keepFingerprints_ = true; }
  const std::string& lastFingerprint() const { return fingerprint_; }

  // Every name the controller's handler table registered, and how many messages of each name the
  // inputs since the session began delivered: the seeds must reach every handler.
  const std::vector<std::u16string>& registeredNames() const { return registeredNames_; }
  const std::map<std::u16string, size_t>& deliveredNames() const { return deliveredNames_; }

 private:
  struct Host;
  std::unique_ptr<Host> host_;
  bool keepFingerprints_ = false;
  std::string fingerprint_;
  std::vector<std::u16string> registeredNames_;
  std::map<std::u16string, size_t> deliveredNames_;
};

}  // namespace filespanel::fuzzing
