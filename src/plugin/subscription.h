// The subscription at the host's command centre: the message names the plug-in asks to receive.
#pragma once

#include <array>
#include <string>

#include "plugin/command_center_sender.h"

namespace filespanel {

// In the order the command centre is told them.
inline constexpr std::array<const char16_t*, 30> kSubscribedMessages = {
    u"sync.out.response.job.getquota",       u"sync.out.response.job.geturl",
    u"sync.out.response.job.getstatus",      u"sync.out.response.preferences.get",
    u"sync.out.response.preferences.update", u"sync.out.response.job.enable",
    u"sync.out.response.job.disable",        u"hubc.files.getFilesSyncStatusRequest",
    u"hubc.files.getCloudsListRequest",      u"hubc.files.setFilesSyncStatusRequest",
    u"sync.out.response.job.create",         u"hubc.app.GetActiveCloudRequest",
    u"hubc.app.ChangeActiveCloudRequest",    u"sync.out.notify.job.status",
    u"sync.out.notify.job.progress",         u"sync.out.notify.job.fileevent",
    u"sync.out.notify.job.fileprogress",     u"sync.out.notify.job.quota",
    u"sync.out.response.job.getpath",        u"sync.out.response.observer.create",
    u"sync.out.notify.job.menuselected",     u"sync.out.response.auth.grant",
    u"sync.out.response.auth.update",        u"sync.out.response.auth.invalidate",
    u"sync.out.broadcast.auth.failed",       u"sync.out.response.job.restart",
    u"sync.out.response.job.destroy",        u"fsui.out.response.favorite.destroy",
    u"fsui.out.response.favorite.create",    u"sync.out.response.app.ping",
};

// The "msgTypes" document: one "msgType" per name, each asking for delivery on any host thread.
std::u16string buildSubscriptionDocument();

// Sends "HUBC.CmdCntr.registerMsg" with empty target fields.
bool subscribeAtCommandCentre(const CommandCenterSender& sender);

}  // namespace filespanel
