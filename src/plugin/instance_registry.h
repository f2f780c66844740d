// The process-wide registry of managers by applet instance id. The plug-in itself registers no
// manager, so every delivered message reaches the controller; the registry owns what it holds.
#pragma once

#include <memory>
#include <string>

namespace filespanel {

class ProcessMessageManager;

std::shared_ptr<ProcessMessageManager> findInstanceManager(const std::u16string& instanceId);
// False while the registry is empty; read without a lock, so a delivery skips the lookup.
bool anyInstanceManager();
void addInstanceManager(const std::u16string& instanceId,
                        std::shared_ptr<ProcessMessageManager> manager);
// Destroys every manager held (once no delivery still uses it) and empties the registry.
void clearInstanceManagers();
size_t instanceManagerCount();

}  // namespace filespanel
