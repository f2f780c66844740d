// FeatureHost: a frame manager initialized against the recording host, for testing one feature
// object on its own: the feature sends through the manager (its HostSender) and registers its
// messages in the manager's table, and the test dispatches to it directly.
#pragma once

#include <string>

#include "filespanel/plugin.h"
#include "host/host_links.h"
#include "plugin/process_message_manager.h"
#include "recording_host.h"

namespace filespanel {

struct FeatureHost {
  FeatureHost() : table(host.table()), links(manager) {
    const std::u16string line = testing::commandLine(u"FilesPanel_BL", u"1.0");
    manager.initializeApplet(line.c_str(), &table);
    links.connect();
    host.clear();
  }

  testing::DeliveryReply dispatch(const std::u16string& name, const std::u16string& data) {
    HandlerResult result;
    Message message;
    message.name = name;
    message.data = data;
    testing::DeliveryReply reply;
    if (manager.dispatchMessage(name, data, result, message)) {
      reply.text = result.status != nullptr ? std::u16string(result.status) : result.text;
    }
    return reply;
  }
  // The requests of one type that went to the sync engine.
  size_t toEngine(const std::u16string& type) const {
    size_t n = 0;
    for (const auto& m : host.sentNamed(type)) n += m.targetId == u"DRFW" ? 1 : 0;
    return n;
  }

  testing::RecordingHost host;
  HostInterface table;
  ProcessMessageManager manager;
  HostLinks links;
};

}  // namespace filespanel
