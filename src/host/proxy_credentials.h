// ProxyCredentials: the proxy user name and password the container hands back for
// "GetProxyCredentials". They are passed on only into a JumpUrlData record and never logged.
#pragma once

#include <string>

namespace filespanel {

struct ProxyCredentials {
  std::u16string userName;
  std::u16string password;
};

// Reads "/proxy-preferences/proxy-user" and "/proxy-preferences/proxy-password" from `reply`
// into `output`, each left as it was when missing. False, with `output` untouched, when the reply
// is empty or does not parse.
bool readProxyCredentials(const std::u16string& reply, ProxyCredentials& output);

}  // namespace filespanel
