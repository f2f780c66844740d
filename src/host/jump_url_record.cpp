/*
 * Turns a JumpUrlData record into its XML payload by handing each field, the proxy password
 * included, to one PayloadBuilder, whose finish() supplies the returned text; no field is checked
 * or changed.
 */
#include "host/jump_url_record.h"

#include "foundation/payload_builder.h"

namespace filespanel {

std::u16string jumpUrlXml(const JumpUrlData& record) {
  PayloadBuilder builder(u"JumpUrlData");
  builder.add(u"clientId", record.clientId);
  builder.add(u"redirectURI", record.redirectUri);
  builder.add(u"scope", record.scope);
  builder.add(u"responseType", record.responseType);
  builder.add(u"proxyUserName", record.proxyUserName);
  builder.add(u"proxyPassword", record.proxyPassword);
  builder.add(u"errorHandlingEnabled", record.errorHandlingEnabled);
  return builder.finish();
}

}  // namespace filespanel
