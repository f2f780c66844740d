// A message that a peer of the live host (the container, the panel UI, the sync engine, another
// product) sends to the plug-in, and the plug-in's own identity as the host addresses it.
#pragma once

#include <string>

namespace filespanel::livehost {

struct Delivery {
  std::u16string kind = u"Applet";
  std::u16string sourceId, sourceVersion = u"1.0", sourceInstanceId;
  std::u16string name, data;
};

struct AppletIdentity {
  std::u16string id = u"FilesPanel_BL";
  std::u16string version = u"1.0";
  std::u16string instanceId;
};

}  // namespace filespanel::livehost
