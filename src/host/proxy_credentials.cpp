/*
 * Extracts the proxy user name and password from a reply; true means only that it parsed, so
 * either field may still be missing.
 */
#include "host/proxy_credentials.h"

#include "foundation/xml_parser.h"

namespace filespanel {

bool readProxyCredentials(const std::u16string& reply, ProxyCredentials& output) {
  if (reply.empty()) return false;
  XMLParser parser;
  if (!parser.initWithXMLString(reply)) return false;
  parser.stringValueForXQuery(u"/proxy-preferences/proxy-user", output.userName);
  parser.stringValueForXQuery(u"/proxy-preferences/proxy-password", output.password);
  return true;
}

}  // namespace filespanel
