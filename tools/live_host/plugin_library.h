// PluginLibrary: one load of the plug-in, as a host makes it: dlopen with its symbols kept local,
// the three exported functions looked up by name, records delivered through processMessage with
// the reply copied and released as the ABI asks, dlclose at the end. Delivery may run on many
// threads at once; load and unload run alone.
#pragma once

#include <cstdint>
#include <string>

#include "delivery.h"
#include "filespanel/plugin.h"

namespace filespanel::livehost {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // False with a reason when the library cannot be opened or lacks an entry point.
  bool load(const std::string& path, std::string& error);
  bool loaded() const { return handle_ != nullptr; }
  int32_t initialize(const std::u16string& commandLine, const HostInterface& table);
  // Delivers one message to `target` and answers the plug-in's reply.
  std::u16string deliver(const Delivery& message, const AppletIdentity& target) const;
  int32_t finalize(const std::u16string& text);
  void unload();

 private:
  void* handle_ = nullptr;
  decltype(&::initialize) initialize_ = nullptr;
  decltype(&::processMessage) processMessage_ = nullptr;
  decltype(&::finalize) finalize_ = nullptr;
};

}  // namespace filespanel::livehost
