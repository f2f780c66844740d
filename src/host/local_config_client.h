// LocalConfigClient: asks the preferences extension where the container's local configuration
// file lies, loads it once, and answers the values of its configuration namespaces.
//
// The file is a "K7Config" root whose "config" child holds "namespace" elements with a "name"
// attribute, each holding named entries. A value keeps its XML escapes (an ampersand stays an
// entity reference); the first entry of a key wins. A load that fails for any reason leaves the
// configuration empty. Thread-safe: the configuration is guarded by mutex_, which is never held
// across a send.
#pragma once

#include <map>
#include <string>

#include "foundation/mutex.h"
#include "host/container_client.h"
#include "plugin/host_callbacks.h"

namespace filespanel {

class LocalConfigClient {
 public:
  // The own identity is the command-line applet id, version and instance id.
  LocalConfigClient(const HostCallbacks* callbacks, std::u16string ownId, std::u16string ownVersion,
                    std::u16string ownInstanceId);

  // Sends "GetLocalConfigXmlPath" and puts the reply into `reply`; true when the payload could
  // be built.
  bool requestLocalConfigPath(std::u16string& reply);
  // Asks for the path, loads the file and keeps its namespaces; true when the file was found and
  // loaded.
  bool loadLocalConfig();
  // The stored value, or an empty text when the namespace or the key is not stored.
  std::u16string getConfigValue(const std::u16string& nameSpace, const std::u16string& key) const;

  static constexpr const char16_t* kApplicationId = u"hubc.panel.files";

 private:
  using Namespaces = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

  ContainerClient prefs_;  // addressed to the preferences extension

  mutable Mutex mutex_;
  Namespaces config_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
