// ActiveCloudRequests: other products asking which cloud is active and asking the user to change
// it, and the user's choice of the active cloud with the tray notification that confirms it.
// The cloud list and the active cloud are the cloud model's; the panel's state and the way back
// to the requester come through ActiveCloudContext, the notification through CloudSwitchNotices.
// Holds no state of its own beyond its port slots; shared between handler threads.
#pragma once

#include <memory>
#include <string>

#include "cloud/active_cloud_context.h"
#include "cloud/cloud_model.h"
#include "cloud/cloud_model_ports.h"
#include "cloud/cloud_switch_notices.h"
#include "foundation/port_slot.h"
#include "plugin/handler_table.h"

namespace filespanel {

class ActiveCloudRequests {
 public:
  ActiveCloudRequests(CloudModel& clouds, CloudModelPorts& ports, const HostCallbacks* callbacks);

  void registerMessages(HandlerTable& table);
  void bindContext(std::shared_ptr<ActiveCloudContext> context) {
    context_.bind(std::move(context));
  }
  void bindNotices(std::shared_ptr<CloudSwitchNotices> notices) {
    notices_.bind(std::move(notices));
  }

  // Answers the requester with the active cloud, or with the reason there is none. While a
  // switch waits for the UI's confirmation the answer already names the cloud switched to.
  void handleGetActiveCloudRequest(const Message& message, bool signedIn, bool waiting);
  // With more than one cloud, asks the UI for the choose-cloud dialog and brings the container's
  // window forward; a UI that is not running gets the dialog when it starts.
  void handleChangeActiveCloudRequest(const std::u16string& data);
  // Makes the user's chosen cloud the active one, announces it and confirms it in the tray.
  // False, with nothing changed, for an identifier that is not one of the user's clouds.
  bool chooseActiveCloud(const std::u16string& cloudId);
  void sendSwitchCloudNotification(const std::u16string& cloudId);

 private:
  template <typename... Args>
  void log(int32_t level, const char16_t* tag, const char16_t* format, const Args&... args) const;

  CloudModel& clouds_;
  CloudModelPorts& ports_;
  const HostCallbacks* callbacks_;
  PortSlot<ActiveCloudContext> context_;
  PortSlot<CloudSwitchNotices> notices_;
};

}  // namespace filespanel
