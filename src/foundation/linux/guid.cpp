// CreateGUIDString of text_utils.h, from libuuid.
#include <uuid/uuid.h>

#include <utility>

#include "foundation/text_utils.h"

namespace filespanel {

bool CreateGUIDString(std::u16string& output) {
  uuid_t id;
  uuid_generate(id);
  char text[37];
  uuid_unparse_upper(id, text);
  std::u16string guid(38, u'{');
  for (int i = 0; i < 36; ++i) guid[i + 1] = static_cast<char16_t>(text[i]);
  guid[37] = u'}';
  output = std::move(guid);
  return true;
}

}  // namespace filespanel
