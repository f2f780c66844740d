// CreateGUIDString of text_utils.h, from the system's UuidCreate.

// windows.h comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <rpc.h>
// clang-format on

#include <cstdio>

#include "foundation/text_utils.h"

namespace filespanel {

bool CreateGUIDString(std::u16string& output) {
  UUID id;
  const RPC_STATUS status = ::UuidCreate(&id);
  // A locally unique id (no network card) is still unique on this machine, which is all we need.
  if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) return false;
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  std::u16string guid;
  for (const char* c = text; *c; ++c) guid.push_back(static_cast<char16_t>(*c));
  output = std::move(guid);
  return true;
}

}  // namespace filespanel
