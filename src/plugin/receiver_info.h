// ReceiverInfo: the applet that the container calls back with a payload's onActionMessage when the
// user acts on an alert, a status bar or a tray notification. It travels as an
// ActionReceiverClientInfo element with the children id, version and instanceId.
#pragma once

#include <string>

#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "foundation/text_order.h"

namespace filespanel {

struct ReceiverInfo {
  std::u16string id;
  std::u16string version;
  std::u16string instanceId;

  // By bytes: the instance id is a long text, compared for every status bar and alert sent.
  bool operator==(const ReceiverInfo& other) const {
    return sameText(id, other.id) && sameText(version, other.version) &&
           sameText(instanceId, other.instanceId);
  }
};

// Appends the ActionReceiverClientInfo element as the last child of the builder's root.
void appendReceiverInfo(PayloadBuilder& builder, const ReceiverInfo& receiver);
// The same for a payload written straight as text, as a child of its innermost open element.
void appendReceiverInfo(MarkupWriter& writer, const ReceiverInfo& receiver);

}  // namespace filespanel
