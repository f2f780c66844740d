/*
 * Writes one receiver element in two ways. The builder form hangs three children on the node that
 * add() returns; the writer form nests by call order, so open() and close() must stay paired.
 */
#include "plugin/receiver_info.h"

namespace filespanel {

void appendReceiverInfo(PayloadBuilder& builder, const ReceiverInfo& receiver) {
  XMLNode info = builder.add(u"ActionReceiverClientInfo", u"");
  builder.add(info, u"id", receiver.id);
  builder.add(info, u"version", receiver.version);
  builder.add(info, u"instanceId", receiver.instanceId);
}

void appendReceiverInfo(MarkupWriter& writer, const ReceiverInfo& receiver) {
  writer.open(u"ActionReceiverClientInfo");
  writer.add(u"id", receiver.id);
  writer.add(u"version", receiver.version);
  writer.add(u"instanceId", receiver.instanceId);
  writer.close();
}

}  // namespace filespanel
