#include "view/ui_channel.h"

#include "foundation/payload_builder.h"

namespace filespanel {

bool UiChannel::send(const std::u16string& name, const std::u16string& data, UiDelivery delivery) {
  if (isUIInitialized_.load()) {
    if (delivery == UiDelivery::kAsynchronous) {
      host_.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, name, data);
    } else {
      host_.sendToApplet(kUiAppletId, kUiAppletVersion, name, data);
    }
    return true;
  }
  PayloadBuilder arguments(u"arguments");
  arguments.add(u"appletID", host_.appletId());
  arguments.add(u"appletVersion", host_.appletVersion());
  host_.sendToAppletFlagged(u"K7Container_BL", host_.appletVersion(), u"LaunchUIIfNotRunning",
                            arguments.finish());
  return false;
}

std::set<std::u16string> UiChannel::instances() const {
  MutexLock lock(mutex_);
  return instances_;
}

void UiChannel::forgetInstances() {
  MutexLock lock(mutex_);
  instances_.clear();
}

}  // namespace filespanel
