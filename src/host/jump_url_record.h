// JumpUrlData: what the container needs to open the identity service's jump address in the
// browser, and its XML payload. It carries the proxy credentials, so it is never logged.
#pragma once

#include <string>

namespace filespanel {

struct JumpUrlData {
  std::u16string clientId;
  std::u16string redirectUri;
  std::u16string scope;
  std::u16string responseType;
  std::u16string proxyUserName;
  std::u16string proxyPassword;
  std::u16string errorHandlingEnabled;
};

// The "JumpUrlData" document; the empty text when it cannot be built.
std::u16string jumpUrlXml(const JumpUrlData& record);

}  // namespace filespanel
