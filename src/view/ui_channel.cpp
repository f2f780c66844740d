/*
 * Sends messages to the panel UI while it is marked as initialized, and otherwise asks the
 * container to launch it. A message that finds no UI is not queued: the caller learns of the loss
 * from the false result. The instance set plays no part in that decision, which rests on the
 * atomic flag alone.
 */
#include "view/ui_channel.h"

#include "foundation/payload_builder.h"

namespace filespanel {
namespace {
constexpr const char16_t* kContainerApplet = u"K7Container_BL";
}  // namespace

bool UiChannel::send(const std::u16string& name, const std::u16string& data, UiDelivery delivery) {
  if (isUIInitialized_.load()) {
    if (delivery == UiDelivery::kAsynchronous) {
      host_.sendToAppletFlagged(kUiAppletId, kUiAppletVersion, name, data);
    } else {
      host_.sendToApplet(kUiAppletId, kUiAppletVersion, name, data);
    }
    return true;
  }
  launchIfNotRunning(UiDelivery::kAsynchronous);
  return false;
}

std::u16string UiChannel::launchArguments() const {
  PayloadBuilder arguments(u"arguments");
  arguments.add(u"appletID", host_.appletId());
  arguments.add(u"appletVersion", host_.appletVersion());
  return arguments.finish();
}

std::u16string UiChannel::launchIfNotRunning(UiDelivery delivery) {
  const std::u16string data = launchArguments();
  if (delivery == UiDelivery::kAsynchronous) {
    return host_.sendToAppletFlagged(kContainerApplet, host_.appletVersion(),
                                     u"LaunchUIIfNotRunning", data);
  }
  return host_.sendToApplet(kContainerApplet, host_.appletVersion(), u"LaunchUIIfNotRunning", data);
}

// Returns a copy, so the caller can walk the ids without holding the mutex.
std::set<std::u16string> UiChannel::instances() const {
  MutexLock lock(mutex_);
  return instances_;
}

bool UiChannel::addInstance(const std::u16string& instanceId) {
  MutexLock lock(mutex_);
  // The limit refuses new ids only: with 64 held, a known id still answers true and a 65th answers
  // false.
  if (instances_.size() >= kMaxUiInstances && instances_.count(instanceId) == 0) return false;
  instances_.insert(instanceId);
  return true;
}

void UiChannel::forgetInstance(const std::u16string& instanceId) {
  MutexLock lock(mutex_);
  instances_.erase(instanceId);
}

void UiChannel::forgetInstances() {
  MutexLock lock(mutex_);
  instances_.clear();
}

}  // namespace filespanel
