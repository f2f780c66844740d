/*
 * Wraps the dlopen handle and the three entry points looked up in it. load() either fills all four
 * or leaves them null, which lets the calling methods test their own pointer and return 0 or an
 * empty text when nothing is loaded. deliver() only reads these members, so calls may overlap, but
 * unload() must not run during one.
 */
#include "plugin_library.h"

#include <dlfcn.h>

namespace filespanel::livehost {

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const std::string& path, std::string& error) {
  // Loading again drops the earlier library first, even if the new one then fails to load.
  unload();
  // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a later
  // call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
    return false;
  }
  initialize_ = reinterpret_cast<decltype(initialize_)>(dlsym(handle_, "initialize"));
  processMessage_ = reinterpret_cast<decltype(processMessage_)>(dlsym(handle_, "processMessage"));
  finalize_ = reinterpret_cast<decltype(finalize_)>(dlsym(handle_, "finalize"));
  if (initialize_ == nullptr || processMessage_ == nullptr || finalize_ == nullptr) {
    error = path + " lacks one of initialize, processMessage and finalize";
    unload();
    return false;
  }
  return true;
}

int32_t PluginLibrary::initialize(const std::u16string& commandLine, const HostInterface& table) {
  return initialize_ ? initialize_(commandLine.c_str(), &table) : 0;
}

std::u16string PluginLibrary::deliver(const Delivery& message, const AppletIdentity& target) const {
  if (processMessage_ == nullptr) return u"";
  const std::u16string aux;
  // The record borrows its strings from message, target and aux, so its pointers are valid only
  // until this call returns.
  HostMessage record{};
  record.version = 3;
  record.kind = message.kind.c_str();
  record.targetId = target.id.c_str();
  record.targetVersion = target.version.c_str();
  record.targetInstanceId = target.instanceId.c_str();
  record.sourceId = message.sourceId.c_str();
  record.sourceVersion = message.sourceVersion.c_str();
  record.sourceInstanceId = message.sourceInstanceId.c_str();
  record.name = message.name.c_str();
  record.data = message.data.c_str();
  record.flag2 = 1;
  record.auxText = aux.c_str();
  ReleaseStringFn release = nullptr;
  const char16_t* reply = processMessage_(&record, &release);
  // The reply belongs to the plug-in, so it must be copied before release is called.
  std::u16string text = reply ? reply : u"";
  if (release != nullptr) release(reply);
  return text;
}

int32_t PluginLibrary::finalize(const std::u16string& text) {
  return finalize_ ? finalize_(text.c_str()) : 0;
}

void PluginLibrary::unload() {
  if (handle_ != nullptr) dlclose(handle_);
  // Clearing the pointers makes a second unload harmless and keeps later calls from jumping into
  // unmapped code.
  handle_ = nullptr;
  initialize_ = nullptr, processMessage_ = nullptr, finalize_ = nullptr;
}

}  // namespace filespanel::livehost
